// What bin2ISO says, as lines of text: the sink its conversions' events are
// worded into (convert/tool_report.h), and the exit codes it ends with.
#pragma once

#include <string>

#include "disc/disc.h"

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
  // What an image was taken for: worth knowing, not a warning.
  virtual void Note(const std::string& text) = 0;
  // How far the writing of one output has come, 0 to 100; 100 once it is in
  // place under its name.
  virtual void Progress(const std::string& output, int percent) = 0;
  // Whether Progress below 100 is shown: a copy that nobody watches goes
  // in long steps.
  virtual bool ShowsProgress() const { return true; }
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
  void Note(const std::string&) override {}
  void Progress(const std::string&, int) override {}
  bool ShowsProgress() const override { return false; }
  void Line(const std::string&) override {}
};

// Says the whole-sentence `problem` of a reading that did not end kRead.
// Returns an ExitCode.
int ReportRead(ReadResult result, const std::string& problem, Reporter& report);
