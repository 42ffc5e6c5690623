// The tokens of a ClrMamePro text DAT, the other form that DAT sites offer:
//
//   clrmamepro ( name "Sony - PlayStation" version 20200101 )
//   game ( name "Title (USA)" rom ( name "Title (USA).cue" size 100 crc ... ) )
//
// Parentheses, words (runs of anything but blank space and parentheses) and
// quoted strings (anything up to the next '"', with no escapes: no file name
// holds a '"'). The file is read in steps whatever its size, and a word or
// string keeps at most kLongestKept bytes, so that memory does not follow a
// hostile file's longest value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/byte_source.h"

class ClrMameProTokens {
 public:
  // Reads `source` (borrowed) from its start, `step` bytes at a time.
  explicit ClrMameProTokens(ByteSource& source, size_t step = 65536);

  enum class Token {
    kOpen,            // '('
    kClose,           // ')'
    kWord,            // text()
    kString,          // text(), without its quotes
    kEnd,             // the file ends here
    kUnclosedString,  // a '"' without the one that closes it before the file ends
    kReadFailed,      // a read of the source failed
  };
  // The next token; after kEnd, kUnclosedString and kReadFailed, the same again.
  Token Next();

  // Of a word or string: its first kLongestKept bytes, and its whole length.
  const std::string& text() const { return text_; }
  uint64_t length() const { return length_; }
  // The line that the token starts on, from 1.
  uint64_t line() const { return line_; }

  static constexpr size_t kLongestKept = 4096;

 private:
  // Whether a byte is there to take at at_, reading the next step when
  // those read are taken; false at the end or on a failed read.
  bool Fill();
  // Keeps buffer_[from, to) of a word or string, as far as there is room.
  void Keep(size_t from, size_t to);

  ByteSource& source_;
  std::vector<char> buffer_;
  size_t at_ = 0;
  size_t filled_ = 0;
  uint64_t offset_ = 0;  // of the byte after those in the buffer
  bool failed_ = false;
  uint64_t current_line_ = 1;

  bool ended_ = false;
  Token ended_with_ = Token::kEnd;
  std::string text_;
  uint64_t length_ = 0;
  uint64_t line_ = 1;
};
