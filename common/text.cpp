/*
 * Formats numbers, sizes and outside text for messages. DecimalText writes digits by hand, and the
 * signed, grouped, padded and size forms all build on it.
 */
#include "common/text.h"

#include <cctype>

std::string DecimalText(uint64_t value) {
  // Twenty places hold the largest uint64_t, 18446744073709551615. The do-while writes "0" for
  // zero.
  char digits[20];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  std::string text;
  while (count != 0) text += digits[--count];
  return text;
}

std::string SignedDecimalText(int64_t value) {
  // Negating in unsigned arithmetic cannot overflow, so INT64_MIN gives "-9223372036854775808".
  return value < 0 ? "-" + DecimalText(0 - static_cast<uint64_t>(value))
                   : DecimalText(static_cast<uint64_t>(value));
}

std::string GroupedDecimal(uint64_t value) {
  std::string text = DecimalText(value);
  // Commas go in from the right: 1234567 becomes "1234,567", then "1,234,567".
  for (size_t at = text.size(); at > 3; at -= 3) text.insert(at - 3, ",");
  return text;
}

std::string PaddedDecimal(uint64_t value, size_t width) {
  std::string text = DecimalText(value);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string WithReason(const std::string& what, const std::string& reason) {
  std::string text = what + ": " + reason;
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  // The colon from ": " is never trimmed, so the text is not empty here.
  if (text.back() != '.') text += '.';
  return text;
}

std::string DialogFilterList(const std::string& filter) {
  std::string list = filter;
  for (char& c : list) c = c == '|' ? '\0' : c;
  // The first added NUL ends the last string and the second ends the list, both held inside the
  // string's size.
  list += '\0';
  list += '\0';
  return list;
}

std::string SizeText(uint64_t bytes) {
  if (bytes < 1000000) return DecimalText(bytes) + (bytes == 1 ? " byte" : " bytes");
  const bool giga = bytes >= 1000000000;
  // Rounds to the nearest tenth: 1,450,000 bytes gives (1,450,000 + 50,000) / 100,000 = 15 tenths,
  // shown as "1.5 MB".
  const uint64_t tenths = (bytes + (giga ? 50000000 : 50000)) / (giga ? 100000000 : 100000);
  return DecimalText(tenths / 10) + "." + DecimalText(tenths % 10) + (giga ? " GB" : " MB");
}

std::string Shown(const std::string& text) {
  const size_t kLongest = 300;
  const char kDigits[] = "0123456789ABCDEF";
  std::string shown;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      shown += std::string("\\x") + kDigits[byte >> 4] + kDigits[byte & 0xF];
    } else {
      shown += c;
    }
  }
  if (shown.size() <= kLongest) return shown;
  // The end of a path names the file: keep more of it. Neither cut splits a
  // UTF-8 sequence: a continuation byte goes with the character it ends.
  auto continues = [&shown](size_t at) {
    return (static_cast<unsigned char>(shown[at]) & 0xC0) == 0x80;
  };
  // Keeps the first 100 and the last 200 characters.
  size_t head = kLongest / 3, tail = shown.size() - 2 * kLongest / 3;
  // Moves each cut until it falls on a character's first byte, so the whole character goes to one
  // side.
  for (int i = 0; i < 3 && continues(head); ++i) --head;
  for (int i = 0; i < 3 && continues(tail); ++i) ++tail;
  return shown.substr(0, head) + "..." + shown.substr(tail);
}
