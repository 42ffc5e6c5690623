#include "platform/text_encoding.h"

#include <string>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The legacy encoding is 1252 here: the Western code page that the tests'
// Wine session has (tests/wine/env.sh), and what POSIX takes.
const std::string kGrusseUtf8 =
    "Gr\xC3\xBC\xC3\x9F"
    "e.bin";  // Grüße.bin
const std::string kGrusse1252 =
    "Gr\xFC\xDF"
    "e.bin";
const std::string kGrusseMisread =
    "Gr\xC3\x83\xC2\xBC\xC3\x83\xC5\xB8"
    "e.bin";  // GrÃ¼ÃŸe.bin
const std::string kDisk = "\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF.bin";  // ディスク.bin

#ifdef _WIN32
// The test exes carry the manifest of the program's exes.
TEST(TextEncodingTest, TheManifestMakesUtf8TheProgramsCodePage) {
  EXPECT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
}
#endif

TEST(TextEncodingTest, ProgramTextIsUtf8) {
  const struct {
    std::string bytes;
    TextEncoding encoding;
    std::string text;
  } cases[] = {
      {kGrusseUtf8, TextEncoding::kUtf8, kGrusseUtf8},
      {kDisk, TextEncoding::kUtf8, kDisk},
      {kGrusse1252, TextEncoding::kLegacy, kGrusseUtf8},
      {"FILE \"\x80\x81.bin\"\r\n", TextEncoding::kLegacy, "FILE \"\xE2\x82\xAC\xC2\x81.bin\"\r\n"},
      {"", TextEncoding::kLegacy, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgramText(c.bytes, c.encoding), c.text) << ::testing::PrintToString(c.bytes);
  }
  EXPECT_EQ(Utf8Text(kDisk), kDisk);
}

// The same bytes read in the other encoding; nothing where they read the
// same or are no text there.
TEST(TextEncodingTest, OtherReadingOfTheSameBytes) {
  const struct {
    std::string text;
    TextEncoding read_in;
    std::string other;
  } cases[] = {
      {kGrusseUtf8, TextEncoding::kUtf8, kGrusseMisread},
      {kGrusseMisread, TextEncoding::kLegacy, kGrusseUtf8},
      {"disc.bin", TextEncoding::kUtf8, ""},
      {"disc.bin", TextEncoding::kLegacy, ""},
      {kDisk, TextEncoding::kLegacy, ""},  // no bytes of 1252 read as it
#ifdef _WIN32
      {kGrusseUtf8, TextEncoding::kLegacy, ""},  // its 1252 bytes are no UTF-8
#else
      {kGrusseUtf8, TextEncoding::kLegacy, kGrusse1252},  // file names are bytes
#endif
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OtherReading(c.text, c.read_in), c.other)
        << ::testing::PrintToString(c.text) << " read in "
        << (c.read_in == TextEncoding::kUtf8 ? "UTF-8" : "1252");
  }
}

}  // namespace
