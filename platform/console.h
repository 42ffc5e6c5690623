// What a command-line tool needs to know of the console it runs in.
#pragma once

#include <string>

// "bin2ISO" on Windows, "bin2iso" elsewhere: the name users type.
extern const char kToolName[];

// Whether standard output is a console (progress is then rewritten in place).
bool OutputIsConsole();

// Has the console, if any, show program text (platform/text_encoding.h):
// its output code page becomes the program's, UTF-8 on Windows 10 and
// later, until RestoreConsole(), which Ctrl+C and Ctrl+Break also call.
void ShowProgramTextInConsole();
void RestoreConsole();

enum class StandardStream { kOutput, kError };
// Program text as it is written to `stream`: as it is to a console, which
// ShowProgramTextInConsole() made show it; in UTF-8 to a file or a pipe.
std::string Printable(const std::string& text, StandardStream stream);

// Whether this process has a console window of its own that closes when it
// ends: the only process attached to it, reading its input from it.
bool HasOwnConsoleWindow();

// Waits until a key is pressed in the console.
void WaitForKeyPress();

// Makes a write past the process's file-size limit fail like any other
// failed write (POSIX ends the process with SIGXFSZ by default, which would
// leave its .part behind).
void LetWritesFailAtTheFileSizeLimit();
