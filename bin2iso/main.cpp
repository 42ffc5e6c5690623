// bin2ISO: CUE sheet and BIN files in, ISO images and WAV files out; or a
// CUE sheet written for a BIN image that has none.
#include <cstdio>
#include <string>

#include "common/path.h"
#include "common/text.h"
#include "convert/disc_images.h"
#include "convert/make_cue.h"
#include "platform/console.h"

namespace {

void PrintUsage() {
  std::printf(
      "%s 1.01: turns a CUE sheet and its BIN files, or a Nero NRG image, into\n"
      "ISO images, and WAV files for audio tracks; or writes a CUE sheet for a BIN\n"
      "image that has none.\n"
      "\n"
      "  %s <cuefile or image.nrg> [<output folder>]\n"
      "      Converts every track. Without an output folder, the outputs go beside\n"
      "      the CUE sheet or image. The data tracks of every session make one\n"
      "      ISO image, <name>.iso, each block at its disc address; on a disc with\n"
      "      audio it is <name>-NN.iso by its first data track, beside one\n"
      "      <name>-NN.wav per audio track. Tracks in WAVE, MP3 or other files\n"
      "      than BINARY and MOTOROLA are left as they are, with a warning.\n"
      "  %s <cuefile> -c <binfile or folder>\n"
      "      Writes <cuefile> for a BIN image; a folder means the BIN in it named\n"
      "      like the CUE sheet. An existing CUE sheet is never overwritten.\n"
      "\n"
      "Exit codes: 0 done, 1 wrong arguments, 2 bad input (CUE sheet, layout,\n"
      "missing file, a folder or device given as a file, a track without sectors,\n"
      "existing CUE sheet, read-only output, a track that could not be converted),\n"
      "3 a read, write or rename failed.\n",
      kToolName, kToolName, kToolName);
}

class ConsoleReporter : public Reporter {
 public:
  bool warned() const { return warned_; }
  void Error(const std::string& text) override { Say("error: " + text); }
  void Warning(const std::string& text) override {
    warned_ = true;
    Say("warning: " + text);
  }
  void Progress(const std::string& output, int percent) override {
    const std::string shown = Printable(output, StandardStream::kOutput);
    if (in_place_) {
      std::printf("\r%s: %3d%%%s", shown.c_str(), percent, percent == 100 ? "\n" : "");
      std::fflush(stdout);
    } else if (percent == 100) {
      std::printf("%s: done\n", shown.c_str());
    }
    line_open_ = in_place_ && percent != 100;
  }

 private:
  void Say(const std::string& text) {
    if (line_open_) std::printf("\n");
    line_open_ = false;
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", Printable(text, StandardStream::kError).c_str());
  }

  const bool in_place_ = OutputIsConsole();
  bool line_open_ = false;
  bool warned_ = false;
};

int UsageError(const std::string& problem) {
  std::fprintf(stderr, "%s: %s\nRun '%s --help' for usage.\n", kToolName,
               Printable(problem, StandardStream::kError).c_str(), kToolName);
  return kExitUsage;
}

int Run(int argc, char** argv, ConsoleReporter& report) {
  std::string first = argc > 1 ? argv[1] : "";
  if (argc == 1 || first == "-h" || first == "--help" || first == "/?") {
    PrintUsage();
    return kExitOk;
  }
  if (first[0] == '-') return UsageError("unknown option '" + first + "'");
  std::string second = argc > 2 ? argv[2] : "";
  if (second == "-c") {
    if (argc != 4) return UsageError("-c needs one BIN file or folder");
    return WriteCueSheet(first, argv[3], report);
  }
  if (argc > 3) return UsageError("too many arguments");
  return ConvertImage(first, second, report);
}

}  // namespace

int main(int argc, char** argv) {
  LetWritesFailAtTheFileSizeLimit();
  ShowProgramTextInConsole();
  ConsoleReporter report;
  int status = Run(argc, argv, report);
  // Started in a console window of its own (as Morvenko starts it), a tool
  // that failed or warned keeps the window open until the user has read why.
  if ((status != kExitOk || report.warned()) && HasOwnConsoleWindow()) {
    std::printf("Press a key to close this window.\n");
    std::fflush(stdout);
    WaitForKeyPress();
  }
  RestoreConsole();
  return status;
}
