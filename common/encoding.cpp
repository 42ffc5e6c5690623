/*
 * Tells UTF-8 from legacy text and converts between code page 1252 and UTF-8. NextCharacter is the
 * one strict UTF-8 decoder, shared by IsUtf8 and Utf8ToCp1252. AppendUtf8 writes at most three
 * bytes, which is enough because every character that 1252 or Latin-1 maps to lies below U+10000.
 * The byte-order-mark checks use rfind at position 0 as a starts-with test.
 */
#include "common/encoding.h"

#include <cstdint>

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";

// The characters of 1252's bytes 0x80 to 0x9F; the others are those of
// ISO 8859-1, U+0000 to U+00FF.
const uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Decodes the character at `*at` and moves past it; false, with `*at`
// unchanged, where no well-formed UTF-8 sequence starts.
bool NextCharacter(const std::string& text, size_t* at, uint32_t* character) {
  // Callers only call this while `*at` is inside the text, so this difference never wraps.
  const size_t left = text.size() - *at;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[*at + i]); };
  const unsigned char lead = byte(0);
  size_t length;
  uint32_t value, lowest;
  if (lead < 0x80) {
    *character = lead;
    ++*at;
    return true;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1Fu, lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0Fu, lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07u, lowest = 0x10000;
  } else {
    return false;
  }
  // A sequence cut off by the end of the text fails here, before any byte past the end is read.
  if (left < length) return false;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return false;
    value = value << 6 | (byte(i) & 0x3Fu);
  }
  // Rejects overlong forms, surrogates and values past U+10FFFF. For example, E0 80 80 decodes to
  // 0, below 0x800, and F4 90 80 80 decodes to 0x110000.
  if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  *character = value;
  *at += length;
  return true;
}

void AppendUtf8(uint32_t character, std::string* text) {
  if (character < 0x80) {
    *text += static_cast<char>(character);
  } else if (character < 0x800) {
    *text += static_cast<char>(0xC0 | character >> 6);
    *text += static_cast<char>(0x80 | (character & 0x3F));
  } else {
    *text += static_cast<char>(0xE0 | character >> 12);
    *text += static_cast<char>(0x80 | (character >> 6 & 0x3F));
    *text += static_cast<char>(0x80 | (character & 0x3F));
  }
}

}  // namespace

bool IsUtf8(const std::string& bytes) {
  uint32_t ignored;
  for (size_t at = 0; at < bytes.size();) {
    if (!NextCharacter(bytes, &at, &ignored)) return false;
  }
  return true;
}

TextEncoding EncodingOf(const std::string& bytes) {
  // A leading mark decides kUtf8 even if malformed bytes follow; empty text is UTF-8 throughout
  // and so also gives kUtf8.
  return bytes.rfind(kByteOrderMark, 0) == 0 || IsUtf8(bytes) ? TextEncoding::kUtf8
                                                              : TextEncoding::kLegacy;
}

std::string WithoutByteOrderMark(const std::string& bytes) {
  return bytes.rfind(kByteOrderMark, 0) == 0 ? bytes.substr(3) : bytes;
}

std::string Cp1252ToUtf8(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    // Only bytes 0x80 to 0x9F differ from Latin-1. For example, byte 0x80 becomes U+20AC, written
    // as E2 82 AC.
    AppendUtf8(byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : byte, &text);
  }
  return text;
}

bool Utf8ToCp1252(const std::string& text, std::string* bytes) {
  // Cleared first; after a failure `bytes` holds what was converted before the bad character.
  bytes->clear();
  for (size_t at = 0; at < text.size();) {
    uint32_t character;
    if (!NextCharacter(text, &at, &character)) return false;
    size_t high = 0;
    while (high < 32 && kCp1252High[high] != character) ++high;
    if (high < 32) {
      *bytes += static_cast<char>(0x80 + high);
    } else if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) {
      *bytes += static_cast<char>(character);
    } else {
      return false;
    }
  }
  return true;
}
