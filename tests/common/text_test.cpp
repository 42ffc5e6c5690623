/*
 * Checks the helpers that turn numbers, sizes, reasons, dialog filters and file names into message
 * text, each by comparing its output for fixed inputs with an exact expected string.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include "common/encoding.h"

TEST(TextTest, DecimalTextCoversTheWholeRange) {
  EXPECT_EQ(DecimalText(0), "0");
  EXPECT_EQ(DecimalText(2147483648u), "2147483648");
  EXPECT_EQ(DecimalText(UINT64_MAX), "18446744073709551615");
}

TEST(TextTest, WithReasonEndsInOneFullStop) {
  // The trailing CR LF is dropped and the reason's own full stop kept, while the next case gains
  // one.
  EXPECT_EQ(WithReason("Cannot open", "The system cannot find the file specified.\r\n"),
            "Cannot open: The system cannot find the file specified.");
  EXPECT_EQ(WithReason("Cannot open", "No such file or directory"),
            "Cannot open: No such file or directory.");
}

TEST(TextTest, DialogFilterListEndsEachStringWithANul) {
  // The length 21 keeps the embedded NULs: 4 + 6 + 4 + 6 bytes of strings, each ending in NUL,
  // plus the final NUL.
  EXPECT_EQ(DialogFilterList("CUE|*.cue|BIN|*.bin"), std::string("CUE\0*.cue\0BIN\0*.bin\0\0", 21));
}

TEST(TextTest, ShownEscapesControlBytesAndCutsLongTexts) {
  EXPECT_EQ(Shown("disc.bin"), "disc.bin");
  EXPECT_EQ(Shown(std::string("a\0b\r\n\x1b\x7f", 7)), "a\\x00b\\x0D\\x0A\\x1B\\x7F");
  const std::string name = std::string(500, 'a') + "-the-end.bin";
  const std::string shown = Shown(name);
  // The first 100 bytes, then "...", then the last 200 bytes: 100 + 3 + 200 = 303.
  EXPECT_EQ(shown.size(), 303u);
  EXPECT_EQ(shown.substr(100, 3), "...");
  EXPECT_EQ(shown.substr(shown.size() - 12), "-the-end.bin");
}

// A name of three-byte characters, cut at every offset within them.
TEST(TextTest, ShownCutsLongTextsBetweenCharacters) {
  std::string japanese;
  for (int i = 0; i < 200; ++i) japanese += "\xE3\x83\x87";  // デ
  for (const std::string lead : {"", "a", "ab"}) {
    const std::string shown = Shown(lead + japanese + ".bin");
    EXPECT_TRUE(IsUtf8(shown)) << "after '" << lead << "': " << shown;
    EXPECT_EQ(shown.rfind(lead + "\xE3\x83\x87", 0), 0u) << shown;
    EXPECT_NE(shown.find("\xE3\x83\x87...\xE3\x83\x87"), std::string::npos) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 7), "\xE3\x83\x87.bin");
  }
}

TEST(TextTest, SizeTextForPeople) {
  EXPECT_EQ(SizeText(1), "1 byte");
  EXPECT_EQ(SizeText(999999), "999999 bytes");
  EXPECT_EQ(SizeText(2500000), "2.5 MB");
  // 734003200 bytes gives 734.0032, shown with one decimal even when it is zero.
  EXPECT_EQ(SizeText(734003200), "734.0 MB");
  EXPECT_EQ(SizeText(4700000000), "4.7 GB");
}
