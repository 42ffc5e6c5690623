// The files an image's tracks lie in, opened for a conversion: read by the
// disc readers through their DiscFiles, copied from as Files. An ECM file
// is read as the file it was made from.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "convert/dat_file.h"
#include "convert/file_hashes.h"
#include "convert/file_source.h"
#include "convert/reporter.h"
#include "convert/track_copy.h"
#include "disc/disc.h"
#include "disc/ecm_source.h"
#include "platform/file.h"

// Whether `path` names an ECM file: "disc.bin.ecm" is disc.bin, squeezed.
bool IsEcmName(const std::string& path);

class ImageFiles {
 public:
  // Opens `path` as the image's next file. Anything but kYes adds nothing;
  // kFailed comes with SystemErrorText().
  File::Opened Open(const std::string& path);
  // Reads the file opened last as the image its ECM stream was made from;
  // kRefused with `problem` for a damaged stream.
  ReadResult DecodeLast(std::string* problem);
  // Adds a file that the image names but that is not read (a CUE sheet's
  // WAVE file): it takes the next index, with no bytes. It is held open
  // when it is there, so that no output can take its place.
  void AddUnread(const std::string& path);

  size_t size() const { return entries_.size(); }
  File& file(size_t index) { return entries_[index]->file; }
  // Where a track in the file is copied from: through its checksums once
  // they are made, which the system's own copy would pass by.
  TrackSource Source(size_t index) {
    Entry& entry = *entries_[index];
    if (entry.hashed) return {*entry.hashed, nullptr};
    return {*disc_files_[index].bytes, entry.ecm ? nullptr : &entry.file};
  }
  bool Decoded(size_t index) const { return entries_[index]->ecm != nullptr; }

  // From now on the copy's reads make each file's checksums (an ECM file's
  // of its own bytes); `parts` of file 0 are hashed as files of their own.
  // Finish reads what the copy did not, and gives every file's line.
  bool StartHashing(const std::vector<HashedFile::Part>& parts, std::string* error);
  bool FinishHashing(std::vector<ImageFile>* files, std::string* error);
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
    std::unique_ptr<EcmSource> ecm;      // what decodes it, for an ECM file
    std::unique_ptr<HashedFile> hashed;  // its checksums, as it is read
  };
  std::vector<std::unique_ptr<Entry>> entries_;
  std::vector<DiscFile> disc_files_;
};

// Opens `path` as the image's next file, decoding an ECM file, and reports
// why it cannot be. Returns an ExitCode.
int OpenImageFile(ImageFiles& files, const std::string& path, Reporter& report);
