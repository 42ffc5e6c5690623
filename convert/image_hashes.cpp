#include "convert/image_hashes.h"

#include "common/path.h"
#include "common/text.h"

bool ImageHashes::Start(ImageFiles& files, const std::vector<HashedFile::Part>& parts,
                        std::string* error) {
  files_ = &files;
  for (size_t i = 0; i < files.size(); ++i) {
    hashed_.emplace_back();
    // A file that is not read (a WAVE file) is hashed whole at the end too.
    const bool read = files.disc_files()[i].bytes != nullptr;
    if (!files.file(i).IsOpen() || files.Decoded(i) || !read) continue;
    hashed_[i] = std::make_unique<HashedFile>(files.bytes(i), files.disc_files()[i].size);
    if (!hashed_[i]->Start(i == 0 ? parts : std::vector<HashedFile::Part>(), error)) return false;
    files.ReadThrough(i, *hashed_[i]);
  }
  return true;
}

bool ImageHashes::Finish(std::vector<ImageFile>* lines, std::string* error) {
  std::vector<ImageFile> parts;
  for (size_t i = 0; i < hashed_.size(); ++i) {
    if (!files_->file(i).IsOpen()) continue;
    ImageFile line;
    line.name = NameOf(files_->path(i));
    const bool done = hashed_[i] ? hashed_[i]->Finish(&line.digests, &parts, error)
                                 : HashWholeFile(files_->path(i), &line.digests, error);
    if (!done) {
      *error = WithReason(Shown(files_->path(i)), *error);
      return false;
    }
    lines->push_back(line);
  }
  lines->insert(lines->end(), parts.begin(), parts.end());
  return true;
}
