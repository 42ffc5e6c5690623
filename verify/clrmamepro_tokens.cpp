#include "verify/clrmamepro_tokens.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

ClrMameProTokens::ClrMameProTokens(ByteSource& source, size_t step)
    : source_(source), buffer_(step == 0 ? 1 : step) {}

bool ClrMameProTokens::Peek(char* c) {
  if (at_ == filled_) {
    if (failed_) return false;
    size_t got = 0;
    if (!source_.ReadAt(offset_, buffer_.data(), buffer_.size(), &got)) {
      failed_ = true;
      return false;
    }
    at_ = 0;
    filled_ = got;
    offset_ += got;
    if (got == 0) return false;
  }
  *c = buffer_[at_];
  return true;
}

void ClrMameProTokens::Take(char c) {
  ++at_;
  if (c == '\n') ++current_line_;
}

ClrMameProTokens::Token ClrMameProTokens::Next() {
  if (ended_) return ended_with_;
  auto end = [&](Token token) {
    ended_ = true;
    ended_with_ = token;
    return token;
  };
  text_.clear();
  length_ = 0;
  char c = 0;
  while (Peek(&c) && IsBlank(c)) Take(c);
  line_ = current_line_;
  if (failed_) return end(Token::kReadFailed);
  if (at_ == filled_) return end(Token::kEnd);
  auto keep = [&](char kept) {
    if (text_.size() < kLongestKept) text_ += kept;
    ++length_;
  };
  Take(c);
  if (c == '(') return Token::kOpen;
  if (c == ')') return Token::kClose;
  if (c == '"') {
    for (;;) {
      if (!Peek(&c)) return end(failed_ ? Token::kReadFailed : Token::kUnclosedString);
      Take(c);
      if (c == '"') return Token::kString;
      keep(c);
    }
  }
  keep(c);
  while (Peek(&c) && !IsBlank(c) && c != '(' && c != ')' && c != '"') {
    Take(c);
    keep(c);
  }
  if (failed_) return end(Token::kReadFailed);
  return Token::kWord;
}
