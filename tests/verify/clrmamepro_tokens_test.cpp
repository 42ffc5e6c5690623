/*
 * Tests the tokenizer on bytes held in memory. A table of texts is read once through a one-byte
 * buffer and once through a 64 KiB buffer, and both must give the same tokens. Another test checks
 * that a long value keeps only its first kLongestKept bytes while its length counts every byte. A
 * third checks that a failed read is reported again on every later call.
 */
#include "verify/clrmamepro_tokens.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Serves reads from a string it holds by reference, so that string must outlive the source.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(const std::string& bytes) : bytes_(bytes) {}
  bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t* delivered) override {
    // An offset exactly at the end is still a good read: it delivers 0 bytes, and the tokenizer
    // takes that as the end of the text.
    if (offset > bytes_.size()) return false;
    *delivered = std::min<size_t>(count, bytes_.size() - offset);
    std::memcpy(buffer, bytes_.data() + offset, *delivered);
    return true;
  }

 private:
  const std::string& bytes_;
};

// Every read fails, so the tokenizer can only report kReadFailed.
class FailingSource : public ByteSource {
 public:
  bool ReadAt(uint64_t, void*, size_t, size_t*) override { return false; }
};

// The tokens of `text`, read `step` bytes at a time: "(", ")", "w:text",
// "s:text", each with "@line", then "end", "unclosed@line" or "failed".
std::string Tokens(const std::string& text, size_t step) {
  MemorySource source(text);
  ClrMameProTokens tokens(source, step);
  std::string said;
  for (;;) {
    const ClrMameProTokens::Token token = tokens.Next();
    const std::string at = "@" + std::to_string(tokens.line());
    switch (token) {
      case ClrMameProTokens::Token::kOpen:
        said += "(" + at + " ";
        break;
      case ClrMameProTokens::Token::kClose:
        said += ")" + at + " ";
        break;
      case ClrMameProTokens::Token::kWord:
        said += "w:" + tokens.text() + at + " ";
        break;
      case ClrMameProTokens::Token::kString:
        said += "s:" + tokens.text() + at + " ";
        break;
      case ClrMameProTokens::Token::kEnd:
        return said + "end";
      case ClrMameProTokens::Token::kUnclosedString:
        return said + "unclosed" + at;
      case ClrMameProTokens::Token::kReadFailed:
        return said + "failed";
    }
  }
}

}  // namespace

TEST(ClrMameProTokens, TellsParenthesesWordsAndQuotedStrings) {
  const struct {
    const char* what;
    std::string text;
    std::string tokens;
  } cases[] = {
      {"a rom", "rom ( name \"a b (Track 1).bin\" size 7 )",
       "w:rom@1 (@1 w:name@1 s:a b (Track 1).bin@1 w:size@1 w:7@1 )@1 end"},
      {"parentheses end words", "game(name x)", "w:game@1 (@1 w:name@1 w:x@1 )@1 end"},
      {"blank space of every kind, lines counted", "\t a\r\n\n\f\vb \n", "w:a@1 w:b@3 end"},
      {"a string's lines count from its start", "\"one\ntwo\" x", "s:one\ntwo@1 w:x@2 end"},
      {"empty string, and a quote ends a word", "\"\"a\"b\"", "s:@1 w:a@1 s:b@1 end"},
      {"no escapes in strings", "\"a\\\" b", "s:a\\@1 w:b@1 end"},
      {"bytes kept as they are", "\xC3\xA9t\xC3\xA9 \"\xE2\x80\x94\"",
       "w:\xC3\xA9t\xC3\xA9@1 s:\xE2\x80\x94@1 end"},
      {"an unclosed string", "a \"b\nc", "w:a@1 unclosed@1"},
      {"nothing", "", "end"},
      {"blank space alone", " \n ", "end"},
  };
  for (const auto& test : cases) {
    // Read whole, and a byte at a time, so that every token spans reads.
    for (size_t step : {size_t{1}, size_t{65536}}) {
      EXPECT_EQ(Tokens(test.text, step), test.tokens) << test.what << ", step " << step;
    }
  }
}

TEST(ClrMameProTokens, KeepsTheStartOfALongValueAndItsWholeLength) {
  const size_t kept = ClrMameProTokens::kLongestKept;
  const std::string long_word(3 * kept, 'w');
  // The quoted string is one byte longer than kLongestKept, and the word is three times longer.
  // Neither text may keep more than kLongestKept bytes, but length() must report their full sizes.
  const std::string text = "\"" + std::string(kept + 1, 's') + "\" " + long_word + " x";
  MemorySource source(text);
  ClrMameProTokens tokens(source, 1000);
  ASSERT_EQ(tokens.Next(), ClrMameProTokens::Token::kString);
  EXPECT_EQ(tokens.text(), std::string(kept, 's'));
  EXPECT_EQ(tokens.length(), kept + 1);
  ASSERT_EQ(tokens.Next(), ClrMameProTokens::Token::kWord);
  EXPECT_EQ(tokens.text(), long_word.substr(0, kept));
  EXPECT_EQ(tokens.length(), long_word.size());
  ASSERT_EQ(tokens.Next(), ClrMameProTokens::Token::kWord);
  EXPECT_EQ(tokens.text(), "x");
  EXPECT_EQ(tokens.length(), 1u);
}

TEST(ClrMameProTokens, ReportsAFailedRead) {
  FailingSource source;
  ClrMameProTokens tokens(source);
  EXPECT_EQ(tokens.Next(), ClrMameProTokens::Token::kReadFailed);
  // Once a read has failed, the result sticks, so the second call gives kReadFailed again without
  // reading.
  EXPECT_EQ(tokens.Next(), ClrMameProTokens::Token::kReadFailed);
}
