// Runs a built program as a user would from a shell: its arguments split
// the platform's way, standard input empty, what it prints captured.
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
  int exit_code = -1;  // 128 + the signal that ended it; kHung when it had to be ended
  std::string out, err;
};

constexpr int kHung = -2;

// `program` is a path of the build as CMake gives it (a Unix path, which
// Wine sees on drive Z:). A program still running after 30 seconds is ended.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args);
