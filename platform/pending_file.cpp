#include "platform/pending_file.h"

#include <cstddef>
#include <utility>
#include <vector>

#include "common/path.h"
#include "common/text.h"
#include "platform/interrupt.h"

namespace {

// Names a .part may have, for each of the two forms.
const int kPartNames = 100;

// What a .part's name starts with, for `final_path`: "<final>.morvenko"; or,
// when names of that length are too long for the system, a short one in the
// same folder made from the final name, "morvenko-<hash>". Either holds our
// mark, so that no file of another program is taken for one of ours: a
// browser keeps the download of disc.iso as disc.iso.part.
std::string PartStem(const std::string& final_path, bool short_form) {
  if (!short_form) return final_path + ".morvenko";
  uint32_t hash = 2166136261u;  // FNV-1a
  for (char c : NameOf(final_path)) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  const char kDigits[] = "0123456789abcdef";
  std::string stem = FolderOf(final_path) + "morvenko-";
  for (int shift = 28; shift >= 0; shift -= 4) stem += kDigits[hash >> shift & 0xF];
  return stem;
}

// The n-th name of a .part: "<stem>.part", then "<stem>.N.part".
std::string PartName(const std::string& stem, int n) {
  return stem + (n == 0 ? "" : "." + DecimalText(static_cast<uint64_t>(n))) + ".part";
}

// Which of the names of a .part `name` is, for a stem named `stem_name`:
// its n, or -1 when it is none of them.
int PartNumber(const std::string& name, const std::string& stem_name) {
  for (int n = 0; n < kPartNames; ++n) {
    const std::string part = PartName(stem_name, n);
    if (kNamesIgnoreCase ? UpperCase(name) == UpperCase(part) : name == part) return n;
  }
  return -1;
}

// Each folder looked at and the names in it that bear our mark, while a
// LeftoverSearch lives. A run writes to few folders.
using MarkedNames = std::vector<std::pair<std::string, std::vector<std::string>>>;
MarkedNames* run_folders = nullptr;

bool StartsWithName(const std::string& name, const std::string& prefix) {
  if (name.size() < prefix.size()) return false;
  const std::string start = name.substr(0, prefix.size());
  return kNamesIgnoreCase ? UpperCase(start) == UpperCase(prefix) : start == prefix;
}

// The names in `folder` that start with `stem_name`, from the run's one look
// at the folder (and taken out of it, as they are dealt with now).
bool NamesFromTheRunsLook(const std::string& folder, const std::string& stem_name,
                          std::vector<std::string>* names) {
  auto marked = run_folders->begin();
  while (marked != run_folders->end() && marked->first != folder) ++marked;
  if (marked == run_folders->end()) {
    std::vector<std::string> all;
    if (!ListFolder(folder, &all)) return false;
    std::vector<std::string> ours;
    for (const std::string& name : all) {
      if (UpperCase(name).find("MORVENKO") != std::string::npos) ours.push_back(name);
    }
    run_folders->emplace_back(folder, std::move(ours));
    marked = run_folders->end() - 1;
  }
  names->clear();
  std::vector<std::string>& left = marked->second;
  for (size_t i = 0; i < left.size();) {
    if (StartsWithName(left[i], stem_name)) {
      names->push_back(left[i]);
      left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  return true;
}

// How Create finds the names of a stem: a look of its own, or the run's
// while a LeftoverSearch lives (a pointer, so that a program that makes
// none, the window, links none of it).
bool (*names_of_stem)(const std::string& folder, const std::string& stem_name,
                      std::vector<std::string>* names) = NamesStartingWith;

}  // namespace

LeftoverSearch::LeftoverSearch() : first_(run_folders == nullptr) {
  if (!first_) return;
  run_folders = new MarkedNames;
  names_of_stem = NamesFromTheRunsLook;
}

LeftoverSearch::~LeftoverSearch() {
  if (!first_) return;
  names_of_stem = NamesStartingWith;
  delete run_folders;
  run_folders = nullptr;
}

PendingFile::Created PendingFile::Create(const std::string& final_path, std::string* reason) {
  Discard();
  final_path_ = final_path;
  committed_ = false;
  removed_files_ = removed_bytes_ = 0;
  if (IsReadOnly(final_path)) return Created::kReadOnly;
  bool too_long = false;
  const Created created = CreateNamed(PartStem(final_path, false), &too_long, reason);
  return too_long ? CreateNamed(PartStem(final_path, true), &too_long, reason) : created;
}

PendingFile::Created PendingFile::CreateNamed(const std::string& stem, bool* too_long,
                                              std::string* reason) {
  *too_long = false;
  // One look at the folder finds what killed runs left: trying each name
  // would cost a failed open apiece, and under Wine each of those searches
  // the whole folder for the name in another case.
  const std::string folder = FolderOf(stem);
  std::vector<std::string> names;
  std::vector<bool> taken(kPartNames, false);
  if (names_of_stem(folder, NameOf(stem), &names)) {
    for (const std::string& name : names) {
      const int n = PartNumber(name, NameOf(stem));
      if (n < 0) continue;
      uint64_t size = 0;
      if (RemoveUnusedFile(folder + name, &size)) {
        ++removed_files_;
        removed_bytes_ += size;
      } else {
        taken[static_cast<size_t>(n)] = true;  // a running conversion's, or no file
      }
    }
  }
  for (int n = 0; n < kPartNames; ++n) {
    if (taken[static_cast<size_t>(n)]) continue;
    part_path_ = PartName(stem, n);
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
        *too_long = true;
        [[fallthrough]];
      case File::Created::kFailed:
        *reason = SystemErrorText();
        part_path_.clear();
        return Created::kFailed;
    }
  }
  *reason =
      "the names " + PartName(stem, 0) + " to " + PartName(stem, kPartNames - 1) + " are all taken";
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
  if (!committed_ && !part_path_.empty()) {
    RemoveFile(part_path_);
    if (Interrupted()) NoteUnwrittenOutput(final_path_);
  }
  part_path_.clear();
}
