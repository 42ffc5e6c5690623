// bin2ISO: CD images in (a CUE sheet and its BIN files, a BIN alone, NRG,
// CloneCD, Alcohol and DiscJuggler images, any of them squeezed with ECM;
// CHD images of CDs, GD-ROMs and DVDs), ISO images and WAV files out, one
// image or many; or a CUE sheet written for a BIN image that has none.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/path.h"
#include "common/text.h"
#include "convert/collection.h"
#include "convert/conversion.h"
#include "convert/file_names.h"
#include "convert/image_folders.h"
#include "convert/image_kinds.h"
#include "convert/make_cue.h"
#include "convert/tool_report.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/interrupt.h"
#include "verify/dat_file.h"

namespace {

const char kVersion[] = "1.01";

// The format has eight %s: kToolName, then kVersion, then kToolName six more times, in the order
// they appear in the text; adding a %s means adding its argument at the same place. "120%%" prints
// a single percent sign.
void PrintUsage() {
  std::printf(
      "%s %s: turns CD images into ISO images, and WAV files for audio tracks;\n"
      "or writes a CUE sheet for a BIN image that has none.\n"
      "\n"
      "  %s [options] <image or folder>...\n"
      "      Converts each image given, and each image in each folder given, one\n"
      "      after the other; the outputs go beside each image. An image is a CUE\n"
      "      sheet (.cue) and its BIN files, a BIN alone (read by its layout), a\n"
      "      Nero image (.nrg), a CloneCD image (.ccd and its .img), an Alcohol 120%%\n"
      "      image (.mds and its .mdf, version 1), a DiscJuggler image (.cdi),\n"
      "      any of these squeezed with ECM (.ecm), or a CHD image (.chd) of a CD,\n"
      "      a GD-ROM or a DVD (version 5; a child image with its parent). Each\n"
      "      is told by its bytes; a misnamed one converts as what it is, with a\n"
      "      note, and an ISO image named .iso is one already. In a folder, a BIN,\n"
      "      .img or .mdf that a descriptor beside it names is converted with it,\n"
      "      not on its own.\n"
      "      The data tracks of every session make one ISO image, <name>.iso (a\n"
      "      disc of several sessions laid out anew as one); on a disc with audio it\n"
      "      is <name>-NN.iso by its first data track, beside one <name>-NN.wav\n"
      "      per audio track. Tracks in WAVE, MP3 or other files than BINARY and\n"
      "      MOTOROLA are left as they are, with a warning.\n"
      "  %s <image> <output folder>\n"
      "      The same for one image, into a folder that exists: of two arguments,\n"
      "      an image and then no image, the second is the output folder.\n"
      "  %s <cuefile> -c <binfile or folder>\n"
      "      Writes <cuefile> for a BIN image; a folder means the BIN in it named\n"
      "      like the CUE sheet. An existing CUE sheet is never overwritten.\n"
      "  %s --version\n"
      "\n"
      "Options:\n"
      "  -r                 Also the images in the subfolders of each folder given.\n"
      "  -o <folder>        Every output into this folder, which must exist.\n"
      "  -j <threads>       Decodes CHD images on this many threads (1 to 64);\n"
      "                     by default one for each processor.\n"
      "  --parent <file>    The parent of a CHD image made as a child of another,\n"
      "                     where it is not beside it; the parent is known by its\n"
      "                     SHA-1, and the CHD images beside the child are looked\n"
      "                     at for it too.\n"
      "  --to cue           Rather than ISO and WAV files, the files a careful rip\n"
      "                     keeps: <name> (Track N).bin per track (<name>.bin for\n"
      "                     one track), 2352-byte sectors made whole whatever the\n"
      "                     image stores, each from its pregap (the first from\n"
      "                     its index 1), and <name>.cue. Where one of them is\n"
      "                     there already, it is kept and nothing is written.\n"
      "                     --to iso is the default.\n"
      "  --hash             After each image, a line for each of its files and\n"
      "                     outputs with its size, CRC32, MD5 and SHA-1, as a DAT\n"
      "                     file lists them; for an image of one file of raw\n"
      "                     sectors or a CD in a CHD image, also one for each\n"
      "                     track as a careful rip keeps it, <name> (Track N).bin.\n"
      "  --hash-only        The same lines, without converting.\n"
      "  --dat <file.dat>   Holds each image's files to a DAT file (Logiqx XML) of\n"
      "                     good dumps and says whether they match.\n"
      "  --require-match    With --dat: an image that does not match ends with 4.\n"
      "  --                 Ends the options: what follows are images and folders.\n"
      "\n"
      "Example, a collection: %s -r -o isos rips\n"
      "      converts every image in the folder rips and its subfolders into the\n"
      "      folder isos, and ends with a line that says how each one went.\n"
      "      (On Windows bin2ISO expands * and ? itself: %s *.cue)\n"
      "\n"
      "Every raw data sector that a conversion reads is checked (its sync, its\n"
      "address, its EDC); a warning counts those that fail, track by track. The P\n"
      "and Q parity is not checked. ECM files are read as the image they were made\n"
      "from, their sectors rebuilt whole; the stream's closing EDC is checked,\n"
      "and a damaged stream converts nothing. So are CHD images' hunks (their\n"
      "CRC) and their data (its SHA-1): a damaged CHD image converts nothing.\n"
      "\n"
      "Exit codes: 0 done, 1 wrong arguments, 2 bad input (an image that cannot\n"
      "be read as one, a missing file, a folder or device given as a file, a\n"
      "track without sectors, an existing CUE sheet, a read-only output, a track\n"
      "that could not be converted), 3 a read, write or rename failed, 4 an image\n"
      "that the DAT does not list as it is (with --require-match); for many\n"
      "images, the worst of them. Ctrl+C removes the unfinished output and ends\n"
      "the run with 130.\n",
      kToolName, kVersion, kToolName, kToolName, kToolName, kToolName, kToolName, kToolName);
}

// Errors, warnings and notes go to stderr; progress and plain lines go to stdout. On a console, a
// progress line is left without its newline while it counts up, and line_open_ records this so
// that any other output first ends that line. warned_ lets main keep its own console window open
// after a run that only warned.
class ConsoleReporter : public Reporter {
 public:
  // Read by main after Run, together with the exit status.
  bool warned() const { return warned_; }
  // Once the run is interrupted, what fails for that reason is no news: the
  // run's last line says what was left undone.
  void Error(const std::string& text) override {
    // Only errors are silenced after an interruption; warnings and notes still print.
    if (!Interrupted()) Say("error: " + text);
  }
  void Warning(const std::string& text) override {
    // Only warnings set this, so a run that ends with kExitOk but warned still counts as worth
    // reading.
    warned_ = true;
    Say("warning: " + text);
  }
  void Note(const std::string& text) override { Say("note: " + text); }
  // On a console the same line is rewritten through '\r', for example "disc.iso:  42%", and the
  // call at 100 ends it with a newline. When stdout is not a console, only the call at 100 prints
  // anything, "disc.iso: done", so a log gets one line per output.
  void Progress(const std::string& output, int percent) override {
    const std::string shown = Printable(output, StandardStream::kOutput);
    if (in_place_) {
      // %3d keeps the percentage three characters wide, so " 9%" followed by " 10%" overwrites the
      // old text completely after '\r'.
      std::printf("\r%s: %3d%%%s", shown.c_str(), percent, percent == 100 ? "\n" : "");
      // Flushed because there is no newline yet, and buffered stdout would otherwise hold the
      // percentage back.
      std::fflush(stdout);
    } else if (percent == 100) {
      std::printf("%s: done\n", shown.c_str());
    }
    // True only after a console update below 100, while the cursor still sits after the
    // percentage.
    line_open_ = in_place_ && percent != 100;
  }
  // True under the same condition that makes Progress print the percentages below 100.
  bool ShowsProgress() const override { return in_place_; }
  // Closes an open progress line first, so the text starts on a line of its own.
  void Line(const std::string& text) override {
    if (line_open_) std::printf("\n");
    line_open_ = false;
    std::printf("%s\n", Printable(text, StandardStream::kOutput).c_str());
    std::fflush(stdout);
  }

 private:
  // The progress line is closed and stdout flushed before writing to stderr, so that on a shared
  // console the buffered progress text appears before the message and not after it.
  void Say(const std::string& text) {
    if (line_open_) std::printf("\n");
    line_open_ = false;
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", Printable(text, StandardStream::kError).c_str());
  }

  // Fixed when the reporter is built; every progress call of the run follows the same mode.
  const bool in_place_ = OutputIsConsole();
  bool line_open_ = false;
  bool warned_ = false;
};

// -j's count: 1 to 64 threads, written in digits.
bool ParseThreads(const std::string& text, unsigned* threads) {
  // At most two digits keeps count at 99 or less, so it cannot overflow. "0" and "65" pass the
  // digit check but fail the range check. *threads is written even then, but Run stops with a
  // usage error in that case.
  if (text.empty() || text.size() > 2) return false;
  unsigned count = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    count = count * 10 + static_cast<unsigned>(c - '0');
  }
  *threads = count;
  return count >= 1 && count <= 64;
}

// Callers return this straight out of Run, so the exit code is kExitUsage.
int UsageError(const std::string& problem) {
  std::fprintf(stderr, "%s: %s\nRun '%s --help' for usage.\n", kToolName,
               Printable(problem, StandardStream::kError).c_str(), kToolName);
  return kExitUsage;
}

// The form of old, "bin2ISO disc.cue FOLDER": of two arguments, when the
// first is an image, a second that names none (a folder, a name without an
// image's extension) is where the outputs go; it is said not to be a folder
// when it is not one. Two folders are two folders to convert.
bool NamesOutputFolder(const std::vector<std::string>& inputs) {
  // The kind is only KindByName's out parameter; its value is not used. For "disc.cue out", where
  // out has no image extension, out is the output folder. "a.cue b.cue" stays two images, and a
  // folder as the first argument never names an output folder.
  ImageKind kind;
  return inputs.size() == 2 && !IsFolder(inputs[0]) &&
         (IsFolder(inputs[1]) || !KindByName(inputs[1], &kind));
}

// Help, version and the -c form are recognised only at the front, before the option loop. A later
// "--help" is therefore an unknown option, and a later "-c" is refused with the -c usage.
int Run(const std::vector<std::string>& args, ConsoleReporter& report) {
  if (args.empty() || args[0] == "-h" || args[0] == "--help" || args[0] == "/?") {
    PrintUsage();
    return kExitOk;
  }
  if (args[0] == "--version") {
    std::printf("%s %s\n", kToolName, kVersion);
    return kExitOk;
  }
  // The CUE form needs exactly three arguments: the CUE file, -c, and the BIN file or folder.
  if (args.size() >= 2 && args[1] == "-c") {
    if (args.size() != 3) return UsageError("-c needs one BIN file or folder");
    return WriteCueSheet(args[0], args[2], report);
  }
  std::vector<std::string> inputs;
  std::string output, dat_path;
  bool recursive = false, output_given = false, options_ended = false;
  ImageChecks checks;
  // Options and inputs may be mixed up to "--"; after it every argument is an input, even "-r". A
  // lone "-" is an input, because an option needs more than one character.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended) {
      inputs.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "-r") {
      recursive = true;
    } else if (arg == "--hash") {
      checks.hash_lines = true;
    } else if (arg == "--hash-only") {
      checks.hash_lines = true;
      checks.write = false;
    } else if (arg == "--to") {
      if (i + 1 == args.size()) return UsageError("--to needs cue or iso");
      // The next argument is taken as the value even when it starts with '-'.
      const std::string to = args[++i];
      if (to != "cue" && to != "iso") return UsageError("--to takes cue or iso, not '" + to + "'");
      // The last --to wins. Giving --dat, -o or --parent twice is refused instead.
      checks.rip = to == "cue";
    } else if (arg == "--require-match") {
      checks.require_match = true;
    } else if (arg == "--dat") {
      if (!dat_path.empty()) return UsageError("--dat given twice");
      if (i + 1 == args.size()) return UsageError("--dat needs a DAT file");
      dat_path = args[++i];
    } else if (arg == "-o") {
      if (output_given) return UsageError("-o given twice");
      if (i + 1 == args.size()) return UsageError("-o needs an output folder");
      output = args[++i];
      output_given = true;
    } else if (arg == "-j") {
      // The value is checked before i moves past it. A second -j simply overwrites the first.
      if (i + 1 == args.size() || !ParseThreads(args[i + 1], &checks.reading.threads)) {
        return UsageError("-j needs a number of threads from 1 to 64");
      }
      ++i;
    } else if (arg == "--parent") {
      if (!checks.reading.parent.empty()) return UsageError("--parent given twice");
      if (i + 1 == args.size()) return UsageError("--parent needs a CHD image");
      checks.reading.parent = args[++i];
    } else if (arg == "-c") {
      return UsageError("-c writes one CUE sheet: " + std::string(kToolName) +
                        " <cuefile> -c <binfile or folder>");
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option '" + arg + "'");
    } else {
      inputs.push_back(arg);
    }
  }
  if (inputs.empty()) return UsageError("no image or folder given");
  // Checked after the loop, so --require-match may come before or after --dat.
  if (checks.require_match && dat_path.empty()) return UsageError("--require-match needs --dat");
  DatFile dat;
  if (!dat_path.empty()) {
    std::string problem;
    // The DAT is read once, before any image is looked at; if it cannot be read, ReportRead's
    // status ends the run with nothing converted. checks.dat points at this local, which outlives
    // every conversion inside Run.
    const int read = ReportRead(dat.Read(dat_path, &problem), problem, report);
    if (read != kExitOk) return read;
    checks.dat = &dat;
  }
  // Only without -o; with -o given, "disc.cue out" is two inputs.
  if (!output_given && NamesOutputFolder(inputs)) {
    output = inputs.back();
    inputs.pop_back();
  }
  // One image named as it is converts as ever, without heading or summary.
  if (inputs.size() == 1 && !IsFolder(inputs[0]) && FilesMatching(inputs[0]) == inputs) {
    // FilesMatching returning exactly the input means the name matched only itself, with no
    // wildcard expansion. The path also serves as the image's shown name.
    const int status = ConvertChecked({inputs[0], output, inputs[0]}, checks, report);
    if (Interrupted()) report.Line(InterruptedText(0));
    return status;
  }
  std::string folder;
  std::string problem;
  // The output folder is checked once, before any folder is walked or any image converted.
  if (!OutputFolder(output, "", &folder, &problem)) {
    report.Error(problem);
    return kExitBadInput;
  }
  int status = kExitOk;
  std::vector<ImageToConvert> images;
  SearchedFolders searched;
  for (const std::string& input : inputs) {
    const std::vector<std::string> paths = FilesMatching(input);
    if (paths.empty()) {
      // A pattern that matches nothing is reported, but the other inputs still run; status keeps
      // the highest code seen so far.
      report.Error("no file matches " + Shown(input));
      status = std::max(status, static_cast<int>(kExitBadInput));
    }
    for (const std::string& path : paths) {
      if (!IsFolder(path)) {
        images.push_back({path, output, path});
        continue;
      }
      std::vector<std::string> found;
      // One SearchedFolders is passed for every input folder of the run.
      status = std::max(status, ImagesInFolder(path, recursive, &searched, &found, report));
      // Named from the folder walked: "more/Zeta.cue".
      const size_t walked = AsFolder(path).size();
      for (const std::string& image : found) {
        // If AsFolder("rips") is "rips/", walked is 5 and "rips/more/Zeta.cue" is shown as
        // "more/Zeta.cue". A name no longer than walked is shown whole.
        images.push_back({image, output, image.substr(image.size() > walked ? walked : 0)});
      }
    }
  }
  // Even when every error was milder, or there was none, having nothing to convert ends with at
  // least kExitBadInput.
  if (images.empty()) return std::max(status, static_cast<int>(kExitBadInput));
  // The worse of the search problems and the conversions decides the exit code, since higher codes
  // are the more serious ones.
  return std::max(status, ConvertImages(images, checks, report));
}

}  // namespace

int main(int argc, char** argv) {
  LetWritesFailAtTheFileSizeLimit();
  ShowProgramTextInConsole();
  // After the console's handler: Windows asks the handler set last first.
  CatchInterruptions();
  ConsoleReporter report;
  // argv[0] is left out, so args[0] is the first argument the user typed.
  int status = Run(std::vector<std::string>(argv + 1, argv + argc), report);
  // Catching ends before the interrupted ending and before the wait for a key.
  StopCatchingInterruptions();
  if (Interrupted()) {
    RestoreConsole();
    EndInterrupted();
  }
  // Started in a console window of its own (as Morvenko starts it), a tool
  // that failed or warned keeps the window open until the user has read why.
  if ((status != kExitOk || report.warned()) && HasOwnConsoleWindow()) {
    std::printf("Press a key to close this window.\n");
    std::fflush(stdout);
    WaitForKeyPress();
  }
  // Reached on every path, including after the interrupted branch has already restored the console
  // once.
  RestoreConsole();
  return status;
}
