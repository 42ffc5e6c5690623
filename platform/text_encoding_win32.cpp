#include <windows.h>

#include <climits>

#include "platform/text_encoding.h"

namespace {

// The code page that older programs wrote. Once the manifest has made UTF-8
// the process's code page, GetACP() answers 65001, and the user's locale is
// asked for its ANSI code page. GetLocaleInfoA rather than GetLocaleInfoEx,
// which would keep the exes from starting on Windows XP. A locale without an
// ANSI code page answers 0; 1252 stands in then.
UINT LegacyCodePage() {
  const UINT process = GetACP();
  if (process != CP_UTF8) return process;
  DWORD user = 0;
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                     reinterpret_cast<LPSTR>(&user), sizeof user) == 0 ||
      user == 0 || user == CP_UTF8) {
    return 1252;
  }
  return user;
}

UINT CodePageOf(TextEncoding encoding) {
  return encoding == TextEncoding::kUtf8 ? CP_UTF8 : LegacyCodePage();
}

// `bytes` in `code_page` as UTF-16; when `strict`, false for bytes that are
// no text in it, else those become the code page's default character.
bool Widen(const std::string& bytes, UINT code_page, bool strict, std::wstring* wide) {
  wide->clear();
  if (bytes.empty()) return true;
  if (bytes.size() > INT_MAX) return false;
  const DWORD flags = strict ? MB_ERR_INVALID_CHARS : 0;
  const int length = static_cast<int>(bytes.size());
  int count = MultiByteToWideChar(code_page, flags, bytes.data(), length, nullptr, 0);
  if (count <= 0) return false;
  wide->resize(static_cast<size_t>(count));
  return MultiByteToWideChar(code_page, flags, bytes.data(), length, &(*wide)[0], count) == count;
}

// UTF-16 as bytes in `code_page`, with no best-fit look-alikes; when
// `strict`, false for a character that the code page lacks, else it
// becomes '?'. UTF-8 holds every character.
bool Narrow(const std::wstring& wide, UINT code_page, bool strict, std::string* bytes) {
  bytes->clear();
  if (wide.empty()) return true;
  if (wide.size() > INT_MAX) return false;
  const bool utf8 = code_page == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int length = static_cast<int>(wide.size());
  int count =
      WideCharToMultiByte(code_page, flags, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (count <= 0) return false;
  bytes->resize(static_cast<size_t>(count));
  BOOL defaulted = FALSE;
  if (WideCharToMultiByte(code_page, flags, wide.data(), length, &(*bytes)[0], count,
                          utf8 ? nullptr : "?", utf8 ? nullptr : &defaulted) != count) {
    return false;
  }
  return !(strict && defaulted);
}

// `text` from one code page to another; false as Widen and Narrow say. A
// strict conversion goes through UTF-16 even within one code page, which is
// what checks the text.
bool Convert(const std::string& text, UINT from, UINT to, bool strict, std::string* converted) {
  if (from == to && !strict) {
    *converted = text;
    return true;
  }
  std::wstring wide;
  return Widen(text, from, strict, &wide) && Narrow(wide, to, strict, converted);
}

}  // namespace

std::string ProgramText(const std::string& bytes, TextEncoding encoding) {
  std::string text;
  return Convert(bytes, CodePageOf(encoding), GetACP(), false, &text) ? text : bytes;
}

std::string OtherReading(const std::string& text, TextEncoding read_in) {
  const TextEncoding other =
      read_in == TextEncoding::kUtf8 ? TextEncoding::kLegacy : TextEncoding::kUtf8;
  std::string bytes, reading;
  if (!Convert(text, GetACP(), CodePageOf(read_in), true, &bytes) ||
      !Convert(bytes, CodePageOf(other), GetACP(), true, &reading) || reading == text) {
    return "";
  }
  return reading;
}

std::string Utf8Text(const std::string& text) {
  std::string utf8;
  return Convert(text, GetACP(), CP_UTF8, false, &utf8) ? utf8 : text;
}
