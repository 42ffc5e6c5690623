/*
 * Builds the command line that runs bin2ISO.exe, quoting each argument so the C runtime splits it
 * back unchanged, and turns the outcome of a run into the text shown to the user, empty on
 * success.
 */
#include "app/tool_command.h"

#include "common/text.h"

const char kToolProgram[] = "bin2ISO.exe";

std::string QuoteArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  // Backslashes are literal unless they precede a quote: those before an
  // embedded quote or the closing quote are doubled.
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are counted and written only at the next other character. For a\"b, the quote
    // gets 2*1+1 = 3 backslashes, giving "a\\\"b".
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + '"';
}

std::string ToolCommandLine(const std::vector<std::string>& arguments) {
  std::string line = kToolProgram;
  for (const std::string& argument : arguments) line += " " + QuoteArgument(argument);
  return line;
}

std::string ToolFailure(const ProcessRun& run) {
  const std::string tool = kToolProgram;
  switch (run.result) {
    case ProcessRun::kNotStarted:
      return WithReason(tool + " could not be started", run.reason);
    case ProcessRun::kExitCodeUnknown:
      return WithReason("The exit code of " + tool + " could not be read", run.reason);
    case ProcessRun::kEnded:
      if (run.exit_code != 0) {
        return tool + " ended with exit code " + DecimalText(run.exit_code) + ".";
      }
      break;
  }
  // Only an ended run with exit code 0 reaches here.
  return "";
}
