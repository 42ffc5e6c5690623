// The files an image's tracks lie in, opened for a conversion: read by the
// disc readers through their DiscFiles, copied from as Files.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "convert/file_source.h"
#include "disc/disc.h"
#include "platform/file.h"

class ImageFiles {
 public:
  // Opens `path` as the image's next file. Anything but kYes adds nothing;
  // kFailed comes with SystemErrorText().
  File::Opened Open(const std::string& path);
  // Adds a file that the image names but that is not read (a CUE sheet's
  // WAVE file): it takes the next index, with no bytes. It is held open
  // when it is there, so that no output can take its place.
  void AddUnread(const std::string& path);

  size_t size() const { return entries_.size(); }
  File& file(size_t index) { return entries_[index]->file; }
  const std::string& path(size_t index) const { return entries_[index]->path; }
  const std::vector<DiscFile>& disc_files() const { return disc_files_; }
  // Every file that is open, with its path: none may be an output.
  std::vector<std::pair<File*, std::string>> Inputs() const;

 private:
  struct Entry {
    explicit Entry(const std::string& name) : path(name), source(file) {}
    std::string path;
    File file;
    FileSource source;
  };
  std::vector<std::unique_ptr<Entry>> entries_;
  std::vector<DiscFile> disc_files_;
};
