#include "platform/pending_file.h"

#include "common/path.h"
#include "common/text.h"

namespace {

// Names a .part may have, for each of the two forms.
const int kPartNames = 100;

// The N-th name of a .part for `final_path`: "<final>.part" and
// "<final>.N.part"; or, when those are too long for the system, a short name
// in the same folder made from the final name: "morvenko-<hash>[.N].part".
std::string PartName(const std::string& final_path, bool short_form, int n) {
  std::string stem = final_path;
  if (short_form) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (char c : NameOf(final_path)) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    const char kDigits[] = "0123456789abcdef";
    stem = FolderOf(final_path) + "morvenko-";
    for (int shift = 28; shift >= 0; shift -= 4) stem += kDigits[hash >> shift & 0xF];
  }
  return stem + (n == 0 ? "" : "." + DecimalText(static_cast<uint64_t>(n))) + ".part";
}

}  // namespace

PendingFile::Created PendingFile::Create(const std::string& final_path, std::string* reason) {
  Discard();
  final_path_ = final_path;
  committed_ = false;
  removed_files_ = removed_bytes_ = 0;
  if (IsReadOnly(final_path)) return Created::kReadOnly;
  for (bool short_form : {false, true}) {
    for (int n = 0; n < kPartNames; ++n) {
      uint64_t size = 0;
      if (RemoveUnusedFile(PartName(final_path, short_form, n), &size)) {
        ++removed_files_;
        removed_bytes_ += size;
      }
    }
  }
  bool short_form = false;
  for (int n = 0; n < kPartNames; ++n) {
    part_path_ = PartName(final_path, short_form, n);
    switch (part_.CreateNew(part_path_)) {
      case File::Created::kYes: {
        bool same = false;
        if (!part_.Lock() || !part_.IsSameFile(part_path_, &same)) {
          *reason = SystemErrorText();
          Discard();
          return Created::kFailed;
        }
        if (same) return Created::kYes;
        // Another run took the new file for a leftover between its creation
        // and the lock, and removed it: the name is no longer this file's.
        part_.Close();
        break;
      }
      case File::Created::kNameTaken:
        break;
      case File::Created::kNameTooLong:
        if (!short_form) {  // start again with the short names
          short_form = true;
          n = -1;
          break;
        }
        [[fallthrough]];
      case File::Created::kFailed:
        *reason = SystemErrorText();
        part_path_.clear();
        return Created::kFailed;
    }
  }
  *reason = "the names " + PartName(final_path, short_form, 0) + " to " +
            PartName(final_path, short_form, kPartNames - 1) + " are all taken";
  part_path_.clear();
  return Created::kFailed;
}

std::string PendingFile::Leftovers() const {
  if (removed_files_ == 0) return "";
  bool one = removed_files_ == 1;
  return DecimalText(removed_files_) + (one ? " unfinished file (" : " unfinished files (") +
         SizeText(removed_bytes_) +
         (one ? ") that an earlier run left" : ") that earlier runs left");
}

bool PendingFile::Commit(Replace replace) {
  if (!part_.Close()) return false;
  committed_ = replace == Replace::kYes ? RenameReplacing(part_path_, final_path_)
                                        : RenameNoReplace(part_path_, final_path_);
  return committed_;
}

void PendingFile::Discard() {
  part_.Close();
  if (!committed_ && !part_path_.empty()) RemoveFile(part_path_);
  part_path_.clear();
}
