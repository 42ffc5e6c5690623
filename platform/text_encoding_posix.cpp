#include "platform/text_encoding.h"

std::string ProgramText(const std::string& bytes, TextEncoding encoding) {
  return encoding == TextEncoding::kUtf8 ? bytes : Cp1252ToUtf8(bytes);
}

// File names here are bytes: read as UTF-8, bytes are the name they spell,
// whether or not they are UTF-8.
std::string OtherReading(const std::string& text, TextEncoding read_in) {
  std::string other;
  if (read_in == TextEncoding::kUtf8) {
    other = Cp1252ToUtf8(text);
  } else if (!Utf8ToCp1252(text, &other)) {
    return "";
  }
  return other == text ? "" : other;
}

std::string Utf8Text(const std::string& text) { return text; }
