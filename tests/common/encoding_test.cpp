/*
 * Checks the text-encoding helpers against tables of byte strings. IsUtf8 must reject every
 * malformed, overlong, surrogate or out-of-range sequence. EncodingOf and WithoutByteOrderMark
 * must treat a leading mark or valid UTF-8 as UTF-8. The code page 1252 conversions must
 * round-trip all 256 bytes and refuse characters that code page lacks. Failing rows print their
 * input escaped, so bytes that are not valid UTF-8 stay readable.
 */
#include "common/encoding.h"

#include <string>

#include <gtest/gtest.h>

TEST(EncodingTest, Utf8IsCheckedToTheLastByte) {
  const struct {
    std::string bytes;
    bool utf8;
  } cases[] = {
      {"", true},
      {"FILE \"disc.bin\" BINARY", true},
      {"Gr\xC3\xBC\xC3\x9F"
       "e.bin",
       true},                                                      // Grüße.bin
      {"\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF", true},  // ディスク
      {"\xF0\x9F\x92\xBF", true},                                  // U+1F4BF, four bytes
      {"\xF4\x8F\xBF\xBF", true},                                  // U+10FFFF, the last
      {"Gr\xFC\xDF"
       "e.bin",
       false},                          // Grüße.bin in 1252
      {"\xE3\x83", false},              // cut short
      {"\xE3\x83\x87\x80", false},      // a stray continuation byte
      {"\xC0\xAF", false},              // '/' in an overlong form
      {"\xE0\x80\xAF", false},          // the same in three bytes
      {"\xED\xA0\x80", false},          // a surrogate
      {"\xF4\x90\x80\x80", false},      // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", false},  // five bytes
  };
  for (const auto& c : cases) {
    // PrintToString escapes each byte, so the failing row can be identified even when its bytes
    // are not valid UTF-8.
    EXPECT_EQ(IsUtf8(c.bytes), c.utf8) << ::testing::PrintToString(c.bytes);
  }
}

TEST(EncodingTest, AByteOrderMarkOrValidUtf8MakesATextUtf8) {
  const struct {
    std::string bytes;
    TextEncoding encoding;
    // These are the bytes expected after stripping. They equal bytes whenever no mark leads,
    // including when a mark appears later in the text.
    std::string without_mark;
  } cases[] = {
      {"FILE a.bin", TextEncoding::kUtf8, "FILE a.bin"},
      {"\xEF\xBB\xBF"
       "FILE a.bin",
       TextEncoding::kUtf8, "FILE a.bin"},
      {"\xEF\xBB\xBF"
       "Gr\xFC\xDF"
       "e",
       TextEncoding::kUtf8,
       "Gr\xFC\xDF"
       "e"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       TextEncoding::kUtf8,
       "Gr\xC3\xBC\xC3\x9F"
       "e"},
      {"Gr\xFC\xDF"
       "e",
       TextEncoding::kLegacy,
       "Gr\xFC\xDF"
       "e"},
      {"a\n\xEF\xBB\xBF", TextEncoding::kUtf8, "a\n\xEF\xBB\xBF"},
  };
  for (const auto& c : cases) {
    // The rows require that a leading mark decides on its own: the mark followed by 1252 bytes
    // still gives kUtf8. A mark after a newline is neither stripped nor needed, since that text is
    // valid UTF-8 anyway.
    EXPECT_EQ(EncodingOf(c.bytes), c.encoding) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(WithoutByteOrderMark(c.bytes), c.without_mark);
  }
}

TEST(EncodingTest, Cp1252ToUtf8AndBack) {
  const struct {
    std::string cp1252, utf8;
  } cases[] = {
      {"disc.bin", "disc.bin"},
      {"Gr\xFC\xDF"
       "e",
       "Gr\xC3\xBC\xC3\x9F"
       "e"},
      {"\x80", "\xE2\x82\xAC"},  // the euro sign
      {"\x9F", "\xC5\xB8"},      // Y with diaeresis
      {"\x81", "\xC2\x81"},      // undefined in 1252: U+0081, as Windows has it
      {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp1252ToUtf8(c.cp1252), c.utf8) << ::testing::PrintToString(c.cp1252);
    std::string back;
    // Converting back must succeed and give the original bytes, so no two rows may share a UTF-8
    // image.
    EXPECT_TRUE(Utf8ToCp1252(c.utf8, &back)) << ::testing::PrintToString(c.utf8);
    EXPECT_EQ(back, c.cp1252);
  }
  // Every byte has its own character.
  std::string all;
  // All byte values, from 0 through the undefined positions, go into one string. Any byte without
  // its own UTF-8 image then breaks the round trip.
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  std::string back;
  EXPECT_TRUE(IsUtf8(Cp1252ToUtf8(all)));
  EXPECT_TRUE(Utf8ToCp1252(Cp1252ToUtf8(all), &back));
  EXPECT_EQ(back, all);
}

TEST(EncodingTest, WhatCp1252LacksHasNoWayBack) {
  for (const std::string text : {
           "\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF",  // ディスク
           "\xC2\x80",                                          // U+0080
           "\xC5\x81",                                          // Ł, of code page 1250
           "Gr\xFC\xDF"
           "e",  // no UTF-8
       }) {
    std::string bytes;
    // Each must fail. U+0080 has no byte here, because 0x80 stands for the euro sign. Bytes that
    // are not UTF-8 at all must fail too, not pass through.
    EXPECT_FALSE(Utf8ToCp1252(text, &bytes)) << ::testing::PrintToString(text);
  }
}
