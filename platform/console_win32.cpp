#include <windows.h>

#include <atomic>

#include "platform/console.h"
#include "platform/text_encoding.h"

const char kToolName[] = "bin2ISO";

bool OutputIsConsole() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

namespace {

// The console's output code page before ShowProgramTextInConsole(); 0 while
// there is nothing to restore. The Ctrl+C handler runs on a thread of its own.
std::atomic<UINT> saved_code_page{0};

// Puts the console back before Ctrl+C or Ctrl+Break ends the process, the
// way the system's own handler then does.
BOOL WINAPI RestoreOnBreak(DWORD) {
  RestoreConsole();
  return FALSE;
}

}  // namespace

// The console is the user's, shared with the shell that started us: what
// we change in it is changed back when we end.
void ShowProgramTextInConsole() {
  const UINT before = GetConsoleOutputCP();  // 0 without a console
  if (before == 0 || before == GetACP()) return;
  SetConsoleCtrlHandler(RestoreOnBreak, TRUE);
  if (SetConsoleOutputCP(GetACP())) saved_code_page = before;
}

void RestoreConsole() {
  const UINT code_page = saved_code_page.exchange(0);
  if (code_page != 0) SetConsoleOutputCP(code_page);
}

std::string Printable(const std::string& text, StandardStream stream) {
  DWORD mode;
  HANDLE handle =
      GetStdHandle(stream == StandardStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  return GetConsoleMode(handle, &mode) != 0 ? text : Utf8Text(text);
}

bool HasOwnConsoleWindow() {
  DWORD processes[2];
  DWORD mode;
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  return GetConsoleProcessList(processes, 2) == 1 && GetFileType(input) == FILE_TYPE_CHAR &&
         GetConsoleMode(input, &mode) != 0;
}

void WaitForKeyPress() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  FlushConsoleInputBuffer(input);
  for (;;) {
    INPUT_RECORD record;
    DWORD count = 0;
    if (!ReadConsoleInputA(input, &record, 1, &count) || count == 0) return;
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
  }
}

// Windows has no such signal: the write fails.
void LetWritesFailAtTheFileSizeLimit() {}
