#include "convert/image_hashes.h"

#include <cstring>
#include <utility>

#include "common/path.h"
#include "common/text.h"
#include "disc/raw_sector.h"
#include "outputs/cue_writer.h"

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

// A track of a CHD image's frames as a careful rip keeps it: each sector's
// 2352 bytes, audio least significant byte first; a data track stored
// without its sync, header and check bytes gets them made again, as a rip
// of a good disc holds them.
class ChdTrackShaper : public FrameShaper {
 public:
  ChdTrackShaper(const DiscTrack& track, int64_t first_address)
      : mode_(track.mode), swap_(track.swap_samples), first_address_(first_address) {}

  // Whether a track of `mode` can be made whole: a Mode 2 track stored
  // without its subheaders cannot.
  static bool Shapes(TrackMode mode) {
    return FormatOf(mode).size == kChdFrameSize && mode != TrackMode::kChdMode2Form1 &&
           mode != TrackMode::kChdMode2Form2;
  }

  size_t frame_size() const override { return kChdFrameSize; }

  size_t Shape(const unsigned char* frame, uint64_t index, unsigned char* out) const override {
    const int64_t address = first_address_ + static_cast<int64_t>(index);
    switch (mode_) {
      case TrackMode::kChdMode1:
        MakeMode1Sector(address, frame, out);
        break;
      case TrackMode::kChdMode2:
        MakeMode2Sector(address, frame, out);
        break;
      default:
        std::memcpy(out, frame, kRawSectorSize);
        if (swap_) {
          for (size_t i = 0; i < kRawSectorSize; i += 2) std::swap(out[i], out[i + 1]);
        }
        break;
    }
    return kRawSectorSize;
  }

 private:
  static constexpr size_t kChdFrameSize = 2448;
  TrackMode mode_;
  bool swap_;
  int64_t first_address_;
};

// The tracks of a CHD image (its decoded data, in frames) as files of their
// own, as TrackParts makes them of raw sectors.
std::vector<HashedFile::Part> ChdTrackParts(const Disc& disc, const std::string& image) {
  std::vector<HashedFile::Part> parts;
  for (const DiscTrack& track : disc.tracks) {
    if (!track.available() || track.file != 0 || !ChdTrackShaper::Shapes(track.mode)) return {};
  }
  for (size_t i = 0; i < disc.tracks.size(); ++i) {
    const DiscTrack& track = disc.tracks[i];
    const uint64_t pregap = i == 0 ? 0 : track.pregap;
    const uint64_t frame = track.format().size;
    HashedFile::Part part;
    part.from = track.offset - pregap * frame;
    part.to = track.offset + track.sectors * frame;
    part.track = static_cast<unsigned>(track.number);
    part.name = TrackFileName(OutputBase(image), disc, i);
    part.shaper =
        std::make_shared<ChdTrackShaper>(track, track.address - static_cast<int64_t>(pregap));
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
  // Where the tracks are written as files of their own, those files' lines
  // stand for them; else they are made from what is read.
  const bool tracks_written = !track_files_.empty();
  const std::vector<HashedFile::Part> parts =
      tracks_written ? std::vector<HashedFile::Part>() : TrackParts(files, disc, image);
  // A CHD image is read as the data it decodes to, which its tracks' lines
  // are made from; its file is hashed whole at the end.
  const size_t first = files.tracks_from();
  if (!tracks_written && files.disc_files().size() == 1 && files.Decoded(first) &&
      files.read_as(first).bytes != nullptr) {
    const std::vector<HashedFile::Part> frames = ChdTrackParts(disc, image);
    if (!frames.empty()) {
      frames_ =
          std::make_unique<HashedFile>(*files.read_as(first).bytes, files.read_as(first).size);
      std::string problem;
      if (!frames_->Start(frames, &problem)) {
        *error = "cannot make checksums: " + problem;
        return false;
      }
      files.ReadThrough(first, *frames_);
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    hashed_.emplace_back();
    // A descriptor, a CHD image and a file that is not read (a WAVE file)
    // are hashed whole at the end. An ECM file is hashed as the file it was
    // made from, the way a DAT knows it, as its bytes are decoded; the ECM
    // file itself whole at the end too.
    const DiscFile& read_as = files.read_as(i);
    if (i < files.tracks_from() || !files.file(i).IsOpen() || read_as.bytes == nullptr ||
        (files.Decoded(i) && !IsEcmName(files.path(i)))) {
      continue;
    }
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
  if (frames_ != nullptr) {
    Digests decoded;
    std::string problem;
    if (!frames_->Finish(&decoded, &parts, &problem)) {
      *error = "cannot make checksums: " +
               WithReason(Shown(files_->path(files_->tracks_from())), problem);
      return false;
    }
  }
  lines_.insert(lines_.end(), parts.begin(), parts.end());
  lines_.insert(lines_.end(), written_.begin(), written_.end());
  return true;
}
