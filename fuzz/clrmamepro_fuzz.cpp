// libFuzzer target for the tokens of ClrMamePro text DATs. The first byte
// chooses the size of the steps the file is read in (1 to 256), so that
// tokens span reads. Every token must be of the file's bytes: what a word or
// string keeps is the start of its length, no more than the reader keeps;
// the tokens' lengths with their quotes and parentheses fit in the file;
// lines only go forward and stay within the file's; and the reading ends.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "verify/clrmamepro_tokens.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t step = static_cast<size_t>(data[0]) + 1;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  PaddedSource source(text, text.size());
  ClrMameProTokens tokens(source, step);
  const uint64_t lines = 1 + static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n'));
  uint64_t taken = 0;
  uint64_t line = 1;
  using Token = ClrMameProTokens::Token;
  for (size_t calls = 0;; ++calls) {
    Check(calls <= text.size());
    const Token token = tokens.Next();
    Check(tokens.line() >= line && tokens.line() <= lines);
    line = tokens.line();
    if (token == Token::kEnd || token == Token::kUnclosedString) {
      Check(tokens.Next() == token);
      break;
    }
    Check(token != Token::kReadFailed);
    if (token == Token::kOpen || token == Token::kClose) {
      taken += 1;
      continue;
    }
    Check(tokens.text().size() ==
          std::min<uint64_t>(tokens.length(), ClrMameProTokens::kLongestKept));
    taken += tokens.length() + (token == Token::kString ? 2 : 0);
    if (token == Token::kWord) {
      Check(tokens.length() != 0);
      Check(tokens.text().find_first_of(" \t\r\n\f\v()\"") == std::string::npos);
    }
    Check(taken <= text.size());
  }
  return 0;
}
