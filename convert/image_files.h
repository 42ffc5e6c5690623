// The files of one image as a conversion reads them: the file it was
// given, the data files that file names, and the files its reader reads
// beside them (a CHD image's parent), each opened for reading so that
// nobody may write or delete them meanwhile. An ECM file is read as the
// file it was made from, a CHD image as the data it decodes to.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "disc/disc.h"
#include "outputs/track_copy.h"
#include "platform/file.h"
#include "platform/file_source.h"

// Whether `path` names an ECM file: "disc.bin.ecm" is disc.bin, squeezed.
bool IsEcmName(const std::string& path);

// The name a file goes by as the image it holds: "disc.bin" for
// disc.bin.ecm.
std::string ImageName(const std::string& path);

class ImageFiles : public TrackFiles {
 public:
  ImageFiles() = default;
  ImageFiles(const ImageFiles&) = delete;
  ImageFiles& operator=(const ImageFiles&) = delete;
  ~ImageFiles();

  // Opens `path` as the image's next file. Anything but kYes adds nothing;
  // kFailed comes with SystemErrorText().
  File::Opened Open(const std::string& path);
  // From now on file `index` is read through `decoder`, which reads it and
  // gives the `size` bytes of the image it stores another way (an ECM
  // stream's, a CHD image's data). A decoder may read the files opened
  // after its own (a CHD image's parent's decoder), which outlive it.
  void Decode(size_t index, std::unique_ptr<ByteSource> decoder, uint64_t size);
  // Adds a file that the image names but that is not read (a CUE sheet's
  // WAVE file): it takes the next index, with no bytes. It is held open
  // when it is there, so that no output can take its place.
  void AddUnread(const std::string& path);

  size_t size() const { return entries_.size(); }
  File& file(size_t index) { return entries_[index]->file; }
  // The file's own bytes, an ECM file's too.
  ByteSource& bytes(size_t index) { return entries_[index]->source; }
  // The file as the image's reader reads it: decoded, for an ECM file.
  const DiscFile& read_as(size_t index) const { return read_as_[index]; }
  const std::string& path(size_t index) const { return entries_[index]->path; }
  bool Decoded(size_t index) const { return entries_[index]->decoder != nullptr; }

  // The disc's tracks lie in the `count` files from `first` on
  // (DiscTrack::file 0 is file `first`): file 0 alone for an image in one
  // file, from 1 when they lie in the files its descriptor names. The files
  // after them are read by the reader alone.
  void TracksIn(size_t first, size_t count);
  size_t tracks_from() const { return tracks_from_; }
  const std::vector<DiscFile>& disc_files() const override { return disc_files_; }
  // Where a track in the disc's file `index` is copied from: through
  // `ReadThrough`'s source once there is one, which the system's own copy
  // would pass by.
  TrackSource Source(size_t index) override;

  // From now on file `index` (of all) is copied from through `reader`,
  // which reads it (its checksums); it must outlive the copies.
  void ReadThrough(size_t index, ByteSource& reader) { entries_[index]->read_through = &reader; }
  // Every file that is open, with its path: none may be an output.
  std::vector<std::pair<File*, std::string>> Inputs() const;

 private:
  struct Entry {
    explicit Entry(const std::string& name) : path(name), source(file) {}
    std::string path;
    File file;
    FileSource source;
    std::unique_ptr<ByteSource> decoder;  // what it is read through, for an ECM file
    ByteSource* read_through = nullptr;   // what copies read it through
  };
  std::vector<std::unique_ptr<Entry>> entries_;
  std::vector<DiscFile> read_as_;     // by entry
  std::vector<DiscFile> disc_files_;  // those the disc's tracks lie in
  size_t tracks_from_ = 0;
};

// A file that an image names, as its reader gives it.
struct NamedFile {
  enum class Role {
    kTracks,    // tracks lie in it
    kHeldOpen,  // not read (a WAVE file), held open only
    // Read by the image's reader, with no track in it (a CHD image's
    // parent); such files come after the others.
    kReadAlone,
  };
  std::string written;  // as the image writes it: relative to its folder, or whole
  int line = 0;         // the line of a text descriptor that names it; 0 for none
  Role role = Role::kTracks;
  // Named by the image's own name (disc.img beside disc.ccd) rather than
  // written in it: finding it in another case is not worth a word.
  bool derived = false;
  // The name's bytes read in the descriptor's other encoding ("" for none),
  // tried before the looser matches: a sheet edited in another encoding
  // than it was written in.
  std::string other_reading;
  std::string missing_text;  // what to say when it is not there
  std::string self_text;     // what to say when it is the image itself
};

// Where a named file is: as written (separators of either kind), relative
// to the image's folder; else its other reading; else the same name without
// regard to case in its folder; else its bare name beside the image; else
// any of these squeezed with ECM ("disc.bin.ecm" for disc.bin). "" when it
// is not there. `*said` is set when the place found is worth saying.
std::string FindNamedFile(const std::string& image_path, const NamedFile& named, bool* said);
