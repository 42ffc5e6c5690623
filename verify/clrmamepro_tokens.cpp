/*
 * Splits ClrMamePro text into tokens, reading the source through a fixed buffer of step bytes, so
 * a token can span several refills. Next skips blank space while counting newlines, then returns a
 * parenthesis, a quoted string or a word. It keeps at most kLongestKept bytes of a token's text,
 * while length counts them all. The end of the text, an unclosed string and a failed read are
 * final: every later call returns the same result.
 */
#include "verify/clrmamepro_tokens.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool EndsWord(char c) { return IsBlank(c) || c == '(' || c == ')' || c == '"'; }

}  // namespace

ClrMameProTokens::ClrMameProTokens(ByteSource& source, size_t step)
    : source_(source), buffer_(step == 0 ? 1 : step) {}

// Fill only reads when the buffer is used up. A read that delivers 0 bytes means the end, and a
// failed read sets failed_, which makes every later Fill return false.
bool ClrMameProTokens::Fill() {
  if (at_ < filled_) return true;
  if (failed_) return false;
  size_t got = 0;
  if (!source_.ReadAt(offset_, buffer_.data(), buffer_.size(), &got)) {
    failed_ = true;
    return false;
  }
  at_ = 0;
  filled_ = got;
  offset_ += got;
  return got != 0;
}

void ClrMameProTokens::Keep(size_t from, size_t to) {
  // text_ never grows past kLongestKept, but length_ counts every byte. For example, if two bytes
  // of room are left and five arrive, two are kept and length_ grows by five.
  const size_t room = kLongestKept - text_.size();
  text_.append(buffer_.data() + from, std::min(room, to - from));
  length_ += to - from;
}

ClrMameProTokens::Token ClrMameProTokens::Next() {
  if (ended_) return ended_with_;
  auto last = [&](Token token) {  // the token that every later call gives too
    ended_ = true;
    ended_with_ = token;
    return token;
  };
  text_.clear();
  length_ = 0;
  while (Fill() && IsBlank(buffer_[at_])) {
    if (buffer_[at_] == '\n') ++current_line_;
    ++at_;
  }
  // The line is taken before the token is read. Newlines inside a string count toward the tokens
  // that follow it, not toward the string itself.
  line_ = current_line_;
  if (failed_) return last(Token::kReadFailed);
  if (at_ == filled_) return last(Token::kEnd);
  const char first = buffer_[at_++];
  if (first == '(') return Token::kOpen;
  if (first == ')') return Token::kClose;
  if (first == '"') {
    for (;;) {
      if (!Fill()) return last(failed_ ? Token::kReadFailed : Token::kUnclosedString);
      const char* const from = buffer_.data() + at_;
      const void* quote = std::memchr(from, '"', filled_ - at_);
      const size_t stop =
          quote != nullptr ? static_cast<size_t>(static_cast<const char*>(quote) - buffer_.data())
                           : filled_;
      current_line_ += static_cast<uint64_t>(
          std::count(from, static_cast<const char*>(buffer_.data()) + stop, '\n'));
      Keep(at_, stop);
      at_ = stop;
      if (quote != nullptr) {
        ++at_;
        return Token::kString;
      }
    }
  }
  // A word ends before a blank, a parenthesis or a quote. That byte stays unread, so "game(" gives
  // the word "game" and then "(".
  text_ += first;
  length_ = 1;
  while (Fill()) {
    const size_t from = at_;
    while (at_ < filled_ && !EndsWord(buffer_[at_])) ++at_;
    Keep(from, at_);
    if (at_ < filled_) break;
  }
  // If a read fails in the middle of a word, the call reports the failure, not the part of the
  // word already gathered.
  if (failed_) return last(Token::kReadFailed);
  return Token::kWord;
}
