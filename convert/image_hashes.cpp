#include "convert/image_hashes.h"

#include "common/path.h"
#include "common/text.h"

namespace {

// The tracks as files of their own, as a careful rip makes them, where
// every track lies in one file of raw 2352-byte sectors: each from its
// index 0 (the first from its index 1) to its end.
std::vector<HashedFile::Part> TrackParts(const ImageFiles& files, const Disc& disc,
                                         const std::string& image) {
  std::vector<HashedFile::Part> parts;
  if (files.disc_files().size() != 1) return parts;
  for (const DiscTrack& track : disc.tracks) {
    if (!track.available() || track.file != 0 || track.format().size != kRawSectorSize) return {};
  }
  const size_t digits = disc.tracks.size() < 10 ? 1 : 2;
  for (size_t i = 0; i < disc.tracks.size(); ++i) {
    const DiscTrack& track = disc.tracks[i];
    HashedFile::Part part;
    part.from = track.offset - (i == 0 ? 0 : track.pregap * kRawSectorSize);
    part.to = track.offset + track.sectors * kRawSectorSize;
    part.track = static_cast<unsigned>(track.number);
    part.name = OutputBase(image) + " (Track " +
                PaddedDecimal(static_cast<uint64_t>(track.number), digits) + ").bin";
    parts.push_back(part);
  }
  return parts;
}

// The line of a file read whole; false with the sentence that says why not.
bool WholeFileLine(const std::string& path, ImageFile* line, std::string* error) {
  line->name = NameOf(path);
  std::string problem;
  if (HashWholeFile(path, &line->digests, &problem)) return true;
  *error = WithReason("cannot make the checksums of " + Shown(path), problem);
  return false;
}

}  // namespace

bool ImageHashes::Opened(ImageFiles& files, const Disc& disc, const std::string& image,
                         std::string* error) {
  files_ = &files;
  const std::vector<HashedFile::Part> parts = TrackParts(files, disc, image);
  for (size_t i = 0; i < files.size(); ++i) {
    hashed_.emplace_back();
    // A descriptor and a file that is not read (a WAVE file) are hashed
    // whole at the end. An ECM file is hashed as the file it was made from,
    // the way a DAT knows it, as its bytes are decoded; the ECM file itself
    // whole at the end.
    const DiscFile& read_as = files.read_as(i);
    if (i < files.tracks_from() || !files.file(i).IsOpen() || read_as.bytes == nullptr) continue;
    hashed_[i] = std::make_unique<HashedFile>(*read_as.bytes, read_as.size);
    std::string problem;
    if (!hashed_[i]->Start(i == files.tracks_from() ? parts : std::vector<HashedFile::Part>(),
                           &problem)) {
      *error = "cannot make checksums: " + problem;
      return false;
    }
    files.ReadThrough(i, *hashed_[i]);
  }
  return true;
}

bool ImageHashes::Written(const std::string& output, std::string* error) {
  ImageFile line;
  if (!WholeFileLine(output, &line, error)) return false;
  written_.push_back(line);
  return true;
}

bool ImageHashes::Finished(std::string* error) {
  std::vector<ImageFile> parts;
  for (size_t i = 0; i < hashed_.size(); ++i) {
    if (!files_->file(i).IsOpen()) continue;
    if (hashed_[i] == nullptr || files_->Decoded(i)) {
      ImageFile whole;
      if (!WholeFileLine(files_->path(i), &whole, error)) return false;
      lines_.push_back(whole);
      if (hashed_[i] == nullptr) continue;
    }
    ImageFile line;
    line.name = NameOf(ImageName(files_->path(i)));
    std::string problem;
    if (!hashed_[i]->Finish(&line.digests, &parts, &problem)) {
      *error = "cannot make checksums: " + WithReason(Shown(files_->path(i)), problem);
      return false;
    }
    lines_.push_back(line);
  }
  lines_.insert(lines_.end(), parts.begin(), parts.end());
  lines_.insert(lines_.end(), written_.begin(), written_.end());
  return true;
}
