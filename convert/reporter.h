// What bin2ISO's conversions tell the person who runs them, and the exit
// codes they end with.
#pragma once

#include <string>

#include "disc/disc.h"
#include "platform/file.h"
#include "platform/pending_file.h"

enum ExitCode {
  kExitOk = 0,
  kExitUsage = 1,
  kExitBadInput = 2,
  kExitIoFailure = 3,
  kExitMismatch = 4,  // an image that a DAT does not list as it is, when a match is required
};

class Reporter {
 public:
  virtual void Error(const std::string& text) = 0;
  virtual void Warning(const std::string& text) = 0;
  // How far the writing of one output has come, 0 to 100; 100 once it is in
  // place under its name.
  virtual void Progress(const std::string& output, int percent) = 0;
  // A line of its own: a heading, a summary.
  virtual void Line(const std::string& text) = 0;

  // Reports "<what>: <the system's reason>." for the system call that just
  // failed, and returns `status`.
  int SystemError(const std::string& what, int status = kExitIoFailure);

  // Whether a write failed because the disk is full: nothing more can be
  // written, so a run of many images stops.
  bool disk_full() const { return disk_full_; }
  void NoteDiskFull() { disk_full_ = true; }

 protected:
  ~Reporter() = default;

 private:
  bool disk_full_ = false;
};

// Says nothing: for a look at an image whose findings nobody reads.
class QuietReporter : public Reporter {
 public:
  void Error(const std::string&) override {}
  void Warning(const std::string&) override {}
  void Progress(const std::string&, int) override {}
  void Line(const std::string&) override {}
};

// Opens an input file, reporting why it cannot be: a folder, device or pipe
// and a missing file are bad input, a file that is there but cannot be
// opened a failed read. Returns an ExitCode.
int OpenInput(File& file, const std::string& path, Reporter& report);
// The same, for an open that has been tried already.
int OpenedInput(File::Opened opened, const std::string& path, Reporter& report);

// What an image reader's result means to the person: a refusal with its
// problem is bad input about `image`, a failed read is said of
// `data_file`. Returns an ExitCode.
int ReaderOutcome(ReadResult result, const std::string& problem, const std::string& image,
                  const std::string& data_file, Reporter& report);

// Says a whole-sentence `problem` of a reading that did not end kRead.
// Returns an ExitCode.
int ReportRead(ReadResult result, const std::string& problem, Reporter& report);

// The whole of a small file (a CUE sheet, a descriptor), up to `largest`
// bytes: a larger one is reported as too large for `kind` ("a CUE sheet").
// It is read to its end rather than to the size the system gives, which is
// 0 or a page for some files. Returns an ExitCode.
int ReadSmallFile(File& file, const std::string& path, uint64_t largest, const std::string& kind,
                  std::string* text, Reporter& report);

// Creates the .part of an output, reporting a read-only output (left as it
// is: bad input), a .part that cannot be created (a failed write), and the
// leftovers of killed runs that were removed. Returns an ExitCode.
int CreateOutput(PendingFile& output, const std::string& path, Reporter& report);
