/*
 * Computes checksums of a file while another reader goes through it, for the whole file and for
 * each part's byte range `[from, to)`. A part with a shaper is hashed frame by frame through it
 * instead. `hashed_` marks how far the digests have reached. Before a read further on is handed
 * over, `ReadAt` first hashes the gap with `HashUpTo`, so every byte is hashed once and in order.
 * `Start` comes first; `Finish` hashes whatever was never read, up to `size_`.
 */
#include "verify/file_hashes.h"

#include <algorithm>

#include "common/path.h"
#include "common/text.h"
#include "platform/aligned_buffer.h"
#include "platform/file.h"
#include "platform/file_source.h"

namespace {

// Bytes per read when `HashUpTo` fills a gap.
const size_t kStep = 1048576;

}  // namespace

bool HashedFile::Start(const std::vector<Part>& parts, std::string* error) {
  parts_ = parts;
  if (!whole_.Start(error)) return false;
  frames_.resize(parts_.size());
  for (size_t i = 0; i < parts_.size(); ++i) {
    const Part& part = parts_[i];
    // A part that is the whole file (a BIN of one track) has its digests.
    const bool whole = IsWhole(part) && part.shaper == nullptr;
    part_sums_.push_back(whole ? nullptr : std::make_unique<Checksums>());
    if (part_sums_.back() != nullptr && !part_sums_.back()->Start(error)) return false;
    // Room for one frame as `Shape` writes it, reused for every frame of the part.
    if (part.shaper != nullptr) frames_[i].made.resize(part.shaper->frame_size());
  }
  return true;
}

void HashedFile::HashFrames(size_t part, const unsigned char* bytes, size_t count) {
  const FrameShaper& shaper = *parts_[part].shaper;
  FrameState& state = frames_[part];
  const size_t frame_size = shaper.frame_size();
  auto add = [&](const unsigned char* frame) {
    const size_t made = shaper.Shape(frame, state.done++, state.made.data());
    part_sums_[part]->Add(state.made.data(), made);
  };
  while (count > 0) {
    // With no partial frame waiting, whole frames are hashed straight from `bytes`. Otherwise
    // bytes gather in `started` until it holds a frame. With a frame_size of 2352 and 3000 bytes,
    // one frame is hashed and 648 bytes wait; of 2000 more, 1704 complete that frame and 296 start
    // the next.
    if (state.started.empty() && count >= frame_size) {
      add(bytes);
      bytes += frame_size;
      count -= frame_size;
      continue;
    }
    const size_t taken = std::min(count, frame_size - state.started.size());
    state.started.insert(state.started.end(), bytes, bytes + taken);
    bytes += taken;
    count -= taken;
    if (state.started.size() == frame_size) {
      add(state.started.data());
      state.started.clear();
    }
  }
}

void HashedFile::Hash(const unsigned char* bytes, size_t count) {
  whole_.Add(bytes, count);
  const uint64_t end = hashed_ + count;
  for (size_t i = 0; i < parts_.size(); ++i) {
    // This part's share of `[hashed_, end)`. With hashed_ 100, count 50 and a part of `[120,
    // 400)`: from 120, to 150, so 30 bytes from bytes + 20.
    const uint64_t from = std::max(hashed_, parts_[i].from), to = std::min(end, parts_[i].to);
    if (from >= to || part_sums_[i] == nullptr) continue;
    if (parts_[i].shaper != nullptr) {
      HashFrames(i, bytes + (from - hashed_), static_cast<size_t>(to - from));
    } else {
      part_sums_[i]->Add(bytes + (from - hashed_), static_cast<size_t>(to - from));
    }
  }
  hashed_ = end;
}

// The bytes between the digests' place and `offset`, which the conversion
// passed over, are read for them now, so that what it reads next passes
// them in order.
bool HashedFile::HashUpTo(uint64_t offset) {
  // Bytes before `hashed_` are already in the digests.
  if (hashed_ >= offset) return true;
  AlignedBuffer buffer(kStep);
  if (!buffer) {
    failure_ = "not enough memory";
    return false;
  }
  while (hashed_ < offset) {
    const auto count = static_cast<size_t>(std::min<uint64_t>(kStep, offset - hashed_));
    size_t delivered = 0;
    if (!file_.ReadAt(hashed_, buffer.get(), count, &delivered)) {
      failure_ = SystemErrorText();
      return false;
    }
    // A read of nothing before `offset` means the file is shorter than `size_`; without this check
    // the loop would not end.
    if (delivered == 0) {
      failure_ = "it ended early";
      return false;
    }
    Hash(buffer.get(), delivered);
  }
  return true;
}

bool HashedFile::ReadAt(uint64_t offset, void* buffer, size_t count, size_t* delivered) {
  if (!HashUpTo(offset)) return false;
  if (!file_.ReadAt(offset, buffer, count, delivered)) return false;
  const uint64_t end = offset + *delivered;
  // Only bytes past `hashed_` are hashed, so a read of bytes already hashed adds nothing.
  if (hashed_ >= offset && hashed_ < end) {
    Hash(static_cast<const unsigned char*>(buffer) + (hashed_ - offset),
         static_cast<size_t>(end - hashed_));
  }
  return true;
}

bool HashedFile::Finish(Digests* whole, std::vector<ImageFile>* parts, std::string* error) {
  if (!HashUpTo(size_)) {
    *error = failure_;
    return false;
  }
  if (!whole_.Finish(whole, error)) return false;
  for (size_t i = 0; i < parts_.size(); ++i) {
    ImageFile part;
    part.name = parts_[i].name;
    part.track = parts_[i].track;
    if (part_sums_[i] == nullptr) {
      // A part taken for the whole file shares the whole file's digests.
      part.digests = *whole;
    } else if (!part_sums_[i]->Finish(&part.digests, error)) {
      return false;
    }
    parts->push_back(part);
  }
  return true;
}

bool HashWholeFile(const std::string& path, Digests* digests, std::string* error) {
  File file;
  uint64_t size = 0;
  if (file.OpenForReading(path) != File::Opened::kYes || !file.Size(&size)) {
    *error = SystemErrorText();
    return false;
  }
  FileSource bytes(file);
  HashedFile hashed(bytes, size);
  std::vector<ImageFile> none;
  // With no parts, `Finish` reads the whole file through `HashUpTo`.
  return hashed.Start({}, error) && hashed.Finish(digests, &none, error);
}
