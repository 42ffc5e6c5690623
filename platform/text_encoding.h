// The program's own text, and the encodings of files that others wrote, as
// each system has them (text_encoding_win32.cpp, text_encoding_posix.cpp).
//
// Program text is what the system's file functions take: UTF-8 on POSIX, and
// on Windows the process's ANSI code page, which the manifest makes UTF-8 on
// Windows 10 (1903) and later. The legacy encoding is the 8-bit code page
// that older Windows programs wrote: on Windows the user's ANSI code page,
// elsewhere 1252, as Western rippers wrote.
#pragma once

#include <string>

#include "common/encoding.h"

// `bytes` read in `encoding`, as program text. A character that program text
// cannot hold becomes '?', never a look-alike (a full-width quote or
// backslash stays none). Where the system cannot convert them at all, the
// bytes are returned as they are.
std::string ProgramText(const std::string& bytes, TextEncoding encoding);

// `text`, program text read from some bytes in `read_in`, as those same
// bytes read in the other encoding; empty when they are no text there, when
// program text cannot hold what they read as, or when they read the same.
std::string OtherReading(const std::string& text, TextEncoding read_in);

// Program text in UTF-8, for files and pipes.
std::string Utf8Text(const std::string& text);
