// NRG to ISO, as the window does it: the image's data tracks, found in its
// track table, into one ISO file beside it, by disc address (as bin2ISO
// writes it); an image without a usable table is taken as one 2048-byte
// track from byte 307,200 up to its table.
// Knows no window: progress goes to a StatusSink.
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
  kNoDataTrack,
  kBadTable,  // the table's data tracks overlap on the disc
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
