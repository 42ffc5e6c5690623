// The window's NRG mode on the one conversion: whatever it is given is read
// as an NRG image, its data tracks become one ISO file beside it named by
// ReplaceExtension(source, ".iso"), its audio tracks are left out, and what
// happens is worded for the status line: "Copied N bytes" after every
// block, then "finished." with one short sentence, or what went wrong.
// Knows no window: the texts go to a StatusSink.
#pragma once

#include <string>

// Receives each status text.
class StatusSink {
 public:
  virtual void ShowStatus(const std::string& text) = 0;

 protected:
  ~StatusSink() = default;
};

struct WindowOutcome {
  bool succeeded = false;
  // The last status text: "finished." and what the window tells of the
  // ISO, or a sentence that says what failed and why.
  std::string status;
};

WindowOutcome ConvertNrgInWindow(const std::string& source, StatusSink& status);
