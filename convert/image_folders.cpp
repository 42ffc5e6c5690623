#include "convert/image_folders.h"

#include <algorithm>
#include <set>

#include "common/path.h"
#include "common/text.h"
#include "convert/conversion.h"
#include "convert/file_names.h"
#include "convert/image_kinds.h"
#include "platform/file.h"

namespace {

// Whether `folder` is searched now, not for the first time: a link back up
// the tree would otherwise lead round and round, each time under a longer
// path. A folder that cannot be told from others is searched; if it cannot
// be read either, listing it says so.
bool FirstVisit(const std::string& folder, SearchedFolders* searched, Reporter& report) {
  std::string identity;
  if (!FolderIdentity(folder, &identity)) return true;
  const auto [first, added] = searched->emplace(identity, folder);
  if (added) return true;
  report.Warning(first->second == folder ? "skipped " + Shown(folder) + ": it was searched already"
                                         : "skipped " + Shown(folder) + ": it is the folder " +
                                               Shown(first->second) + ", searched already");
  return false;
}

class FolderWalk {
 public:
  FolderWalk(bool recursive, SearchedFolders* searched, std::vector<std::string>* images,
             Reporter& report)
      : recursive_(recursive), searched_(searched), images_(images), report_(report) {}

  // The images in `folder` and, when recursive, below it; false when the
  // folder itself cannot be listed.
  bool Walk(const std::string& folder) {
    std::vector<std::string> names;
    if (!ListFolder(folder, &names)) return false;
    std::sort(names.begin(), names.end());
    const std::string prefix = AsFolder(folder);
    std::vector<std::string> found, data_files, subfolders;
    std::set<std::string> named;  // the data files that a descriptor here names
    for (const std::string& name : names) {
      const std::string path = prefix + name;
      if (IsFolder(path)) {
        subfolders.push_back(path);
        continue;
      }
      switch (FolderRoleOf(path)) {
        case FolderRole::kDescriptor:
          found.push_back(path);
          for (const std::string& file : FilesOfImage(path, AllImageReaders())) {
            named.insert(UpperCase(NameOf(file)));
          }
          break;
        case FolderRole::kDataFile:
          data_files.push_back(path);
          break;
        case FolderRole::kNone:
          break;
      }
    }
    // Names compare without regard to case: a sheet may name its BIN so. A
    // data file with its descriptor beside it (disc.mdf beside disc.mds) is
    // that image's, whether the descriptor names it or not.
    for (const std::string& path : data_files) {
      if (named.count(UpperCase(NameOf(path))) == 0 && DescriptorBeside(path).empty()) {
        found.push_back(path);
      }
    }
    std::sort(found.begin(), found.end());
    images_->insert(images_->end(), found.begin(), found.end());
    if (!recursive_) return true;
    for (const std::string& subfolder : subfolders) {
      if (!FirstVisit(subfolder, searched_, report_)) continue;
      // One folder that cannot be read (a rip of another user's) does not
      // keep the others from being converted.
      if (!Walk(subfolder)) {
        report_.Warning(
            WithReason("cannot read the folder " + Shown(subfolder) + ", which was skipped",
                       SystemErrorText()));
        status_ = kExitIoFailure;
      }
    }
    return true;
  }

  int status() const { return status_; }

 private:
  const bool recursive_;
  SearchedFolders* const searched_;
  std::vector<std::string>* const images_;
  Reporter& report_;
  int status_ = kExitOk;
};

}  // namespace

int ImagesInFolder(const std::string& folder, bool recursive, SearchedFolders* searched,
                   std::vector<std::string>* images, Reporter& report) {
  if (!FirstVisit(folder, searched, report)) return kExitOk;
  const size_t before = images->size();
  FolderWalk walk(recursive, searched, images, report);
  if (!walk.Walk(folder)) return report.SystemError("cannot read the folder " + Shown(folder));
  if (images->size() == before && walk.status() == kExitOk) {
    report.Error(Shown(folder) + ": it holds no image");
    return kExitBadInput;
  }
  return walk.status();
}
