// bin2ISO.exe as the window runs it: its command line, and what its end
// means to the person waiting for it.
#pragma once

#include <string>
#include <vector>

#include "platform/process.h"

extern const char kToolProgram[];  // "bin2ISO.exe"

// The argument as the Microsoft C runtime and CommandLineToArgvW will split
// it back: unchanged unless it is empty or holds a space, a tab or a quote.
std::string QuoteArgument(const std::string& argument);

// "bin2ISO.exe" and the arguments, each quoted as needed.
std::string ToolCommandLine(const std::vector<std::string>& arguments);

// What went wrong with a run of the tool, or the empty text when it ended
// with exit code 0.
std::string ToolFailure(const ProcessRun& run);
