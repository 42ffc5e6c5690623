/*
 * Checks the command line built for bin2ISO.exe by a round trip: a mode's row turns the source and
 * target fields into arguments, ToolCommandLine joins them, and Split parses the line back, so
 * each argument must come out as the table expects. On Windows, Split asks CommandLineToArgvW,
 * going through the ANSI code page both ways; elsewhere it follows the same quoting rules itself.
 * Two more tables check the mode a file's extension selects and the text ToolFailure gives for
 * each way a run can end.
 */
#include "app/tool_command.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/conversion_mode.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

using Args = std::vector<std::string>;

#ifdef _WIN32
// The platform's own splitting, as the tool's C runtime does it.
Args Split(const std::string& line) {
  // ANSI text never needs more UTF-16 units than it has bytes, so line.size() + 1 leaves room for
  // the terminator.
  std::wstring wide(line.size() + 1, L'\0');
  MultiByteToWideChar(CP_ACP, 0, line.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
  int count = 0;
  // The array is allocated by the call and freed with LocalFree below; argv[0] is the program's
  // name.
  LPWSTR* argv = CommandLineToArgvW(wide.c_str(), &count);
  Args args;
  for (int i = 0; i < count; ++i) {
    char narrow[4096];
    WideCharToMultiByte(CP_ACP, 0, argv[i], -1, narrow, sizeof narrow, nullptr, nullptr);
    args.push_back(narrow);
  }
  LocalFree(argv);
  return args;
}
#else
// CommandLineToArgvW's rules for every argument after the program's name:
// 2n backslashes and a quote give n backslashes and open or close a quoted
// part, 2n+1 give n and a literal quote, other backslashes are literal.
Args Split(const std::string& line) {
  Args args;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    std::string arg;
    bool quoted = false;
    for (; i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t')); ++i) {
      size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
      // Example: a quoted part holding D:\a, five backslashes, a quote and b c gives D:\a, two
      // backslashes, a literal quote and b c, since 5 = 2 * 2 + 1.
      if (i < line.size() && line[i] == '"') {
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          arg += '"';
        } else {
          // An even count toggles quoting, so a bare "" opens and closes a quoted part and yields
          // an empty argument, as an empty field needs. The quote itself is skipped by the loop's
          // ++i.
          quoted = !quoted;
        }
      } else {
        // Backslashes not before a quote stay as they are; the run may have reached the end of the
        // line here.
        arg.append(backslashes, '\\');
        if (i == line.size()) break;
        if (!quoted && (line[i] == ' ' || line[i] == '\t')) break;
        arg += line[i];
      }
    }
    args.push_back(arg);
  }
  return args;
}
#endif

// A mode and two field texts, with the exact line ToolCommandLine must build and the arguments the
// tool must get back from it.
struct ToolCase {
  ConversionMode mode;
  const char* source;
  const char* target;
  const char* command_line;
  Args tool_args;  // what the tool receives after its own name
};

const ConversionMode kBin = ConversionMode::ModeBinToIso;
const ConversionMode kCue = ConversionMode::ModeCueFromBin;

// clang-format off
const ToolCase kToolCases[] = {
    {kBin, "D:\\cd\\disc.cue", "D:\\cd\\", "bin2ISO.exe D:\\cd\\disc.cue D:\\cd\\", {"D:\\cd\\disc.cue", "D:\\cd\\"}},
    {kCue, "D:\\cd\\disc.bin", "D:\\cd\\", "bin2ISO.exe D:\\cd\\disc.cue -c D:\\cd\\", {"D:\\cd\\disc.cue", "-c", "D:\\cd\\"}},
    {kBin, "D:\\my cd\\disc.cue", "D:\\my cd\\", "bin2ISO.exe \"D:\\my cd\\disc.cue\" \"D:\\my cd\\\\\"", {"D:\\my cd\\disc.cue", "D:\\my cd\\"}},
    {kCue, "D:\\my cd\\disc.bin", "", "bin2ISO.exe \"D:\\my cd\\disc.cue\" -c \"D:\\my cd\\\\\"", {"D:\\my cd\\disc.cue", "-c", "D:\\my cd\\"}},
    {kBin, "D:\\tab\there.cue", "D:\\t\\", "bin2ISO.exe \"D:\\tab\there.cue\" D:\\t\\", {"D:\\tab\there.cue", "D:\\t\\"}},
    {kBin, "D:\\a\"b.cue", "D:\\t\\", "bin2ISO.exe \"D:\\a\\\"b.cue\" D:\\t\\", {"D:\\a\"b.cue", "D:\\t\\"}},
    {kBin, "D:\\a\\\\\"b c", "x", "bin2ISO.exe \"D:\\a\\\\\\\\\\\"b c\" x", {"D:\\a\\\\\"b c", "x"}},
    {kBin, "D:\\cd\\disc.cue", "", "bin2ISO.exe D:\\cd\\disc.cue \"\"", {"D:\\cd\\disc.cue", ""}},
    {kBin, "", "", "bin2ISO.exe \"\" \"\"", {"", ""}},
    {kCue, "D:\\cd\\disc", "D:\\cd\\", "bin2ISO.exe D:\\cd\\disc.cue -c D:\\cd\\", {"D:\\cd\\disc.cue", "-c", "D:\\cd\\"}},
    {kCue, "D:\\cd.old\\disc", "", "bin2ISO.exe D:\\cd.old\\disc.cue -c D:\\cd.old\\", {"D:\\cd.old\\disc.cue", "-c", "D:\\cd.old\\"}},
    {kCue, "disc.bin", "", "bin2ISO.exe disc.cue -c \"\"", {"disc.cue", "-c", ""}},
};
// clang-format on

TEST(ToolCommandTest, ArgumentsArriveAsTheFieldsHoldThem) {
  // The cases cover spaces and tabs forcing quotes, a trailing backslash doubled before a closing
  // quote, an escaped inner quote, empty fields as "", and the CUE mode renaming the source to
  // .cue and taking an empty target from the source's folder.
  for (const ToolCase& c : kToolCases) {
    std::string line = ToolCommandLine(RowOf(c.mode).tool_arguments(c.source, c.target));
    EXPECT_EQ(line, c.command_line) << "source '" << c.source << "'";
    Args args = Split(line);
    ASSERT_FALSE(args.empty());
    // The tool's name comes first and is never quoted.
    EXPECT_EQ(args[0], "bin2ISO.exe");
    EXPECT_EQ(Args(args.begin() + 1, args.end()), c.tool_args) << "from " << line;
  }
}

// A source started with or dropped selects the mode of its kind: bin2ISO
// reads every kind of image but NRG; a BIN gets a sheet written for it.
TEST(ModeForPathTest, TheExtensionSelectsTheMode) {
  // Only the last extension of the file name counts, in any case: "h.bin.ecm" is judged by .ecm,
  // the dot in "C:\cd.img\k" is in a folder, and names like .iso or .c get the NRG mode.
  const struct {
    const char* path;
    ConversionMode mode;
  } cases[] = {
      {"a.nrg", ConversionMode::ModeNrgToIso},         {"b.CUE", ConversionMode::ModeBinToIso},
      {"c.ccd", ConversionMode::ModeBinToIso},         {"d.IMG", ConversionMode::ModeBinToIso},
      {"e.mds", ConversionMode::ModeBinToIso},         {"f.mdf", ConversionMode::ModeBinToIso},
      {"g.cdi", ConversionMode::ModeBinToIso},         {"h.bin.ecm", ConversionMode::ModeBinToIso},
      {"i.bin", ConversionMode::ModeCueFromBin},       {"j.iso", ConversionMode::ModeNrgToIso},
      {"C:\\cd.img\\k", ConversionMode::ModeNrgToIso}, {"l.c", ConversionMode::ModeNrgToIso},
      {"m.CHD", ConversionMode::ModeBinToIso},
  };
  for (const auto& c : cases) EXPECT_EQ(ModeForPath(c.path), c.mode) << c.path;
}

TEST(ToolCommandTest, FailuresSayWhatHappened) {
  const struct {
    ProcessRun run;
    const char* text;
  } cases[] = {
      {{ProcessRun::kEnded, 0, ""}, ""},
      {{ProcessRun::kEnded, 3, ""}, "bin2ISO.exe ended with exit code 3."},
      {{ProcessRun::kEnded, 0xC0000005, ""}, "bin2ISO.exe ended with exit code 3221225477."},
      {{ProcessRun::kNotStarted, 0, "File not found.\r\n"},
       "bin2ISO.exe could not be started: File not found."},
      {{ProcessRun::kExitCodeUnknown, 6, "Invalid handle.\r\n"},
       "The exit code of bin2ISO.exe could not be read: Invalid handle."},
  };
  // Ending with 0 is no failure and gives "". Other codes print as unsigned decimal (0xC0000005
  // gives 3221225477), and a system message loses its closing "\r\n".
  for (const auto& c : cases) EXPECT_EQ(ToolFailure(c.run), c.text);
}

}  // namespace
