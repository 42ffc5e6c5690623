// The encodings of text files that others wrote, byte by byte. Nothing here
// asks the system which code page it uses: platform/text_encoding.h does.
#pragma once

#include <string>

// How the bytes of a text file are read: as UTF-8, or in the 8-bit code page
// that older Windows programs wrote (which one is the system's to say).
enum class TextEncoding { kUtf8, kLegacy };

// Whether `bytes` are UTF-8 throughout: every sequence complete, none in an
// overlong form, no surrogate, nothing past U+10FFFF.
bool IsUtf8(const std::string& bytes);

// kUtf8 for bytes that start with a UTF-8 byte-order mark or are UTF-8
// throughout, else kLegacy. A text of ASCII alone reads the same either way.
TextEncoding EncodingOf(const std::string& bytes);

// `bytes` less a leading UTF-8 byte-order mark.
std::string WithoutByteOrderMark(const std::string& bytes);

// Code page 1252, what Western Windows programs wrote, to UTF-8. The five
// bytes that 1252 leaves undefined stand for U+0081, U+008D, U+008F, U+0090
// and U+009D, as Windows converts them, so every byte has its character.
std::string Cp1252ToUtf8(const std::string& bytes);

// The way back; false when `text` is not UTF-8 or holds a character that
// 1252 lacks.
bool Utf8ToCp1252(const std::string& text, std::string* bytes);
