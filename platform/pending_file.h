// A new file that appears under its final name only once it is complete.
// It is written as "<final>.morvenko.part" in the final name's folder (or
// "<final>.morvenko.N.part" when that name is taken) and renamed to the
// final name by Commit. Until then, and whenever writing fails, the final
// name keeps what it held before. A PendingFile that was not committed
// removes its .part when it goes, so that no half-written file is ever left
// behind; and the .part files that killed runs left are removed by the next
// run, but no file that another program named, such as a browser's
// unfinished download "<final>.part".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file.h"

// While one lives, the folders that .part files go to are each looked at
// once for what earlier runs left, rather than once per output: a run over
// a folder of thousands of images would otherwise read the whole folder for
// each. .part files that appear while it lives are not earlier runs' and
// are left alone. Made and ended on the thread that creates the
// PendingFiles; one made while another lives adds nothing.
class LeftoverSearch {
 public:
  LeftoverSearch();
  ~LeftoverSearch();
  LeftoverSearch(const LeftoverSearch&) = delete;
  LeftoverSearch& operator=(const LeftoverSearch&) = delete;

 private:
  bool first_;
};

class PendingFile {
 public:
  PendingFile() = default;
  ~PendingFile() { Discard(); }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  enum class Created { kYes, kFailed, kReadOnly };
  // Removes the .part files that earlier runs left for `final_path` (never
  // one that a running conversion is writing), found in one look at the
  // folder, then creates a .part for it.
  // kReadOnly when the final file is marked read-only: it is left as it is.
  // kFailed with `*reason` when no .part can be created.
  Created Create(const std::string& final_path, std::string* reason);
  // What Create removed, for a warning: "1 unfinished file (1.4 GB) that
  // an earlier run left"; empty when it removed nothing.
  std::string Leftovers() const;

  bool Write(const void* data, size_t count) { return part_.Write(data, count); }
  bool WritePieces(const unsigned char* first, size_t piece, size_t stride, size_t count,
                   unsigned char* scratch) {
    return part_.WritePieces(first, piece, stride, count, scratch);
  }
  bool WriteZeros(uint64_t count) { return part_.WriteZeros(count); }
  bool WriteAt(uint64_t position, const void* data, size_t count) {
    return part_.WriteAt(position, data, count);
  }
  // Copies bytes of `source` to the end of the .part (File::CopyFrom).
  File::Copied CopyFrom(File& source, uint64_t position, size_t count, CopyRun& run,
                        size_t* delivered) {
    return part_.CopyFrom(source, position, count, run, delivered);
  }
  // Closes the .part: false when the system could not store all of it.
  bool Close() { return part_.Close(); }

  enum class Replace { kNo, kYes };
  // Closes the .part if still open and renames it to the final name, which
  // may already exist only with Replace::kYes. False when that fails, with
  // SystemErrorText() telling why; the .part goes with the PendingFile.
  bool Commit(Replace replace);

 private:
  // Create's work for the names that start with `stem`: removes the
  // leftovers among them, then creates the first that is free. `*too_long`
  // when the system takes no name of that length.
  Created CreateNamed(const std::string& stem, bool* too_long, std::string* reason);
  // Closes and removes the .part unless it was committed; one that goes
  // after an interruption is noted (NoteUnwrittenOutput).
  void Discard();

  File part_;
  std::string final_path_;
  std::string part_path_;
  bool committed_ = false;
  uint64_t removed_files_ = 0;
  uint64_t removed_bytes_ = 0;
};
