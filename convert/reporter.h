// What bin2ISO's conversions tell the person who runs them, and the exit
// codes they end with.
#pragma once

#include <string>

enum ExitCode { kExitOk = 0, kExitUsage = 1, kExitBadInput = 2, kExitIoFailure = 3 };

class Reporter {
 public:
  virtual void Error(const std::string& text) = 0;
  virtual void Warning(const std::string& text) = 0;
  // How far the writing of one output has come, 0 to 100.
  virtual void Progress(const std::string& output, int percent) = 0;

  // Reports "<what>: <the system's reason>." for the system call that just
  // failed, and returns `status`.
  int SystemError(const std::string& what, int status = kExitIoFailure);

 protected:
  ~Reporter() = default;
};
