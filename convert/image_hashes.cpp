#include "convert/image_hashes.h"

#include "common/path.h"
#include "common/text.h"
#include "outputs/cue_writer.h"

namespace {

// The tracks as files of their own, as a careful rip makes them, where
// every track lies in one file of raw 2352-byte sectors: each from its
// index 0 (the first from its index 1) to its end.
std::vector<HashedFile::Part> TrackParts(const ImageFiles& files, const Disc& disc,
                                         const std::string& image) {
  std::vector<HashedFile::Part> parts;
  if (files.disc_files().size() != 1 || files.Decoded(files.tracks_from())) return parts;
  for (const DiscTrack& track : disc.tracks) {
    if (!track.available() || track.file != 0 || track.format().size != kRawSectorSize) return {};
  }
  for (size_t i = 0; i < disc.tracks.size(); ++i) {
    const DiscTrack& track = disc.tracks[i];
    HashedFile::Part part;
    part.from = track.offset - (i == 0 ? 0 : track.pregap * kRawSectorSize);
    part.to = track.offset + track.sectors * kRawSectorSize;
    part.track = static_cast<unsigned>(track.number);
    part.name = TrackFileName(OutputBase(image), disc, i);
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

bool ImageHashes::Planned(const std::string&, const std::vector<PlannedOutput>& outputs,
                          std::string*) {
  for (const PlannedOutput& output : outputs) {
    // The track's number is known once the disc is: kept as its index.
    if (output.kind == OutputKind::kTrackBin) {
      track_files_.emplace_back(output.path, static_cast<unsigned>(output.tracks[0]));
    }
  }
  return true;
}

bool ImageHashes::Opened(ImageFiles& files, const Disc& disc, const std::string& image,
                         std::string* error) {
  files_ = &files;
  for (auto& track_file : track_files_) {
    track_file.second = static_cast<unsigned>(disc.tracks[track_file.second].number);
  }
  const std::vector<HashedFile::Part> parts =
      track_files_.empty() ? TrackParts(files, disc, image) : std::vector<HashedFile::Part>();
  for (size_t i = 0; i < files.size(); ++i) {
    hashed_.emplace_back();
    // A descriptor, an ECM file (its decoder reads it already) and a file
    // that is not read (a WAVE file) are hashed whole at the end.
    const DiscFile& read_as = files.read_as(i);
    if (i < files.tracks_from() || !files.file(i).IsOpen() || files.Decoded(i) ||
        read_as.bytes == nullptr) {
      continue;
    }
    hashed_[i] = std::make_unique<HashedFile>(files.bytes(i), read_as.size);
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
  for (const auto& [path, track] : track_files_) {
    if (path == output) line.track = track;
  }
  written_.push_back(line);
  return true;
}

bool ImageHashes::Finished(std::string* error) {
  std::vector<ImageFile> parts;
  for (size_t i = 0; i < hashed_.size(); ++i) {
    if (!files_->file(i).IsOpen()) continue;
    ImageFile line;
    if (hashed_[i] == nullptr) {
      if (!WholeFileLine(files_->path(i), &line, error)) return false;
    } else {
      line.name = NameOf(files_->path(i));
      std::string problem;
      if (!hashed_[i]->Finish(&line.digests, &parts, &problem)) {
        *error = "cannot make checksums: " + WithReason(Shown(files_->path(i)), problem);
        return false;
      }
    }
    lines_.push_back(line);
  }
  lines_.insert(lines_.end(), parts.begin(), parts.end());
  lines_.insert(lines_.end(), written_.begin(), written_.end());
  return true;
}
