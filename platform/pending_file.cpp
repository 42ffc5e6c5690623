#include "platform/pending_file.h"

#include "common/text.h"

namespace {

// Names tried for the .part before giving up.
const uint64_t kPartNames = 100;

}  // namespace

bool PendingFile::Create(const std::string& final_path, std::string* reason) {
  Discard();
  final_path_ = final_path;
  committed_ = false;
  for (uint64_t attempt = 0; attempt < kPartNames; ++attempt) {
    part_path_ = final_path + (attempt == 0 ? "" : "." + DecimalText(attempt)) + ".part";
    if (part_.CreateNew(part_path_)) return true;
    *reason = SystemErrorText();
    if (!FileExists(part_path_)) break;
  }
  part_path_.clear();
  return false;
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
