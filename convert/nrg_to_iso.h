// NRG to ISO: copies the track data of a Nero image into an ISO file beside
// it. Knows no window: progress goes to a StatusSink.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The copy reads and writes blocks of this many bytes.
constexpr size_t kTransferBlock = 1048576;

// Receives each status text: "Copied N bytes" after every block, then
// "finished." or what went wrong.
class StatusSink {
 public:
  virtual void ShowStatus(const std::string& text) = 0;

 protected:
  ~StatusSink() = default;
};

enum class NrgFailure {
  kNone,
  kNoMemory,
  kOpenSource,
  kSourceIsFolder,
  kSourceNotAFile,
  kIsoIsSource,
  kIsoReadOnly,
  kCreateIso,
  kRead,
  kWrite,
  kRename,
};

struct NrgOutcome {
  NrgFailure failure = NrgFailure::kNone;
  std::string reason;  // the system's words, where it gave any
  std::string source_path;
  std::string iso_path;
  std::vector<std::string> notes;  // short sentences for after "finished."

  bool Succeeded() const { return failure == NrgFailure::kNone; }
  // "finished." and the notes, or a sentence that says what failed and why.
  std::string StatusText() const;
};

NrgOutcome ExtractNrgToIso(const std::string& source_path, StatusSink& status);
