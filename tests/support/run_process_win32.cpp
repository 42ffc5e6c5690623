/*
 * Runs a program with its arguments quoted one by one, takes input from NUL, and sends its output
 * and errors to run-out.txt and run-err.txt in the working folder. It waits up to 30 seconds for
 * the program to finish, then reads both files back with carriage returns removed. A program that
 * runs too long is killed and reported as kHung. If the files cannot be made or the program cannot
 * start, the reason takes the place of the error text.
 */
#include "support/run_process.h"

#include <windows.h>

#include "app/tool_command.h"
#include "support/scratch.h"

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args) {
  // Puts the Z: drive in front of the program path and turns its slashes into backslashes. For
  // example, "/bin/tool" becomes "Z:\bin\tool".
  std::string path = "Z:" + program;
  for (char& c : path) c = c == '/' ? '\\' : c;
  std::string command_line = QuoteArgument(path);
  for (const std::string& arg : args) command_line += " " + QuoteArgument(arg);
  // The handles are made inheritable, and CreateProcessA is passed TRUE as well, so the child
  // writes straight into these files.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  auto open = [&](const char* name, DWORD access, DWORD disposition) {
    return CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE in = open("NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = open("run-out.txt", GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = open("run-err.txt", GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  ProcessResult result;
  std::string trouble;
  if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
    trouble = "cannot create run-out.txt or run-err.txt: error " + std::to_string(GetLastError());
  } else if (!CreateProcessA(nullptr, &command_line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                             nullptr, nullptr, &startup, &process)) {
    trouble = "cannot start " + path + ": error " + std::to_string(GetLastError());
  } else {
    // If the program is still running after 30 seconds, it is killed with code 255. The code then
    // waits up to 5 more seconds and reports kHung, not 255.
    if (WaitForSingleObject(process.hProcess, 30000) == WAIT_TIMEOUT) {
      TerminateProcess(process.hProcess, 255);
      WaitForSingleObject(process.hProcess, 5000);
      result.exit_code = kHung;
    } else {
      DWORD code = 0;
      GetExitCodeProcess(process.hProcess, &code);
      result.exit_code = static_cast<int>(code);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  // These handles are closed before the files are read back.
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  // The C runtime writes text with CRLF line ends; compare it as text.
  for (auto [text, file] : {std::pair{&result.out, "run-out.txt"}, {&result.err, "run-err.txt"}}) {
    *text = ReadBytes(file);
    std::erase(*text, '\r');
  }
  // When trouble is set, it replaces whatever error text the files held.
  if (!trouble.empty()) result.err = trouble;
  return result;
}
