/*
 * Starts a program in a new console window and blocks until it ends. It reports one of three
 * outcomes: the program could not start, it ended with a known exit code, or it ended but its exit
 * code could not be read.
 */
#include "platform/process.h"

#include <windows.h>

#include <vector>

#include "platform/file.h"

ProcessRun RunAndWait(const std::string& command_line, const std::string& folder) {
  ProcessRun run;
  // CreateProcessA may write into the command line.
  std::vector<char> writable(command_line.begin(), command_line.end());
  writable.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, writable.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                      nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
    run.reason = SystemErrorText();
    return run;
  }
  // Only the process handle is needed for the wait and the exit code, so the thread handle is
  // closed at once.
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exit_code = 0;
  if (GetExitCodeProcess(process.hProcess, &exit_code)) {
    run.result = ProcessRun::kEnded;
    run.exit_code = exit_code;
  } else {
    run.result = ProcessRun::kExitCodeUnknown;
    run.reason = SystemErrorText();
  }
  CloseHandle(process.hProcess);
  return run;
}
