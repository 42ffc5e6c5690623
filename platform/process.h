// Starting another program and waiting for its end.
#pragma once

#include <cstdint>
#include <string>

struct ProcessRun {
  enum Result { kNotStarted, kEnded, kExitCodeUnknown };
  Result result = kNotStarted;
  uint32_t exit_code = 0;  // when kEnded
  std::string reason;      // the system's words, when kNotStarted or kExitCodeUnknown
};

// Starts `command_line` (the program first, then its arguments) in a
// console window of its own, in `folder` (the caller's folder when empty),
// and waits until it ends.
ProcessRun RunAndWait(const std::string& command_line, const std::string& folder);
