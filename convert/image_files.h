// The files an image's tracks lie in, opened for a conversion: read by the
// disc readers through their DiscFiles, copied from as Files. An ECM file
// is read as the file it was made from.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "convert/reporter.h"
#include "disc/disc.h"
#include "disc/ecm_source.h"
#include "outputs/track_copy.h"
#include "platform/file.h"
#include "platform/file_source.h"

// Whether `path` names an ECM file: "disc.bin.ecm" is disc.bin, squeezed.
bool IsEcmName(const std::string& path);

class ImageFiles : public TrackFiles {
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
  // The file's own bytes, an ECM file's too.
  ByteSource& bytes(size_t index) { return entries_[index]->source; }
  // Where a track in the file is copied from: through `ReadThrough`'s
  // source once there is one, which the system's own copy would pass by.
  TrackSource Source(size_t index) override {
    Entry& entry = *entries_[index];
    if (entry.read_through != nullptr) return {*entry.read_through, nullptr};
    return {*disc_files_[index].bytes, entry.ecm ? nullptr : &entry.file};
  }
  // From now on the file is copied from through `reader`, which reads it
  // (its checksums); it must outlive the copies.
  void ReadThrough(size_t index, ByteSource& reader) { entries_[index]->read_through = &reader; }
  bool Decoded(size_t index) const { return entries_[index]->ecm != nullptr; }

  const std::string& path(size_t index) const { return entries_[index]->path; }
  const std::vector<DiscFile>& disc_files() const override { return disc_files_; }
  // Every file that is open, with its path: none may be an output.
  std::vector<std::pair<File*, std::string>> Inputs() const;

 private:
  struct Entry {
    explicit Entry(const std::string& name) : path(name), source(file) {}
    std::string path;
    File file;
    FileSource source;
    std::unique_ptr<EcmSource> ecm;      // what decodes it, for an ECM file
    ByteSource* read_through = nullptr;  // what copies read it through
  };
  std::vector<std::unique_ptr<Entry>> entries_;
  std::vector<DiscFile> disc_files_;
};

// Opens `path` as the image's next file, decoding an ECM file, and reports
// why it cannot be. Returns an ExitCode.
int OpenImageFile(ImageFiles& files, const std::string& path, Reporter& report);
