#include "disc/disc_iso.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "common/text.h"

namespace {

// The blocks that hold address fields, read once each and changed in place.
class BlockCopies {
 public:
  explicit BlockCopies(BlockReader& disc) : disc_(disc) {}

  // The copy of a block; false when it could not be read.
  bool Get(int64_t address, std::string** copy) {
    auto found = copies_.find(address);
    if (found == copies_.end()) {
      std::string bytes(kIsoBlockSize, '\0');
      if (!disc_.ReadBlock(address, reinterpret_cast<unsigned char*>(&bytes[0]))) return false;
      found = copies_.emplace(address, std::move(bytes)).first;
    }
    *copy = &found->second;
    return true;
  }

  // The field's bytes, which may run on into the next block.
  bool Bytes(const AddressField& field, size_t count, unsigned char* out) {
    for (size_t i = 0; i < count; ++i) {
      std::string* copy = nullptr;
      const uint32_t at = field.offset + static_cast<uint32_t>(i);
      if (!Get(field.block + at / kIsoBlockSize, &copy)) return false;
      out[i] = static_cast<unsigned char>((*copy)[at % kIsoBlockSize]);
    }
    return true;
  }

  void SetBytes(const AddressField& field, const unsigned char* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      std::string* copy = nullptr;
      const uint32_t at = field.offset + static_cast<uint32_t>(i);
      Get(field.block + at / kIsoBlockSize, &copy);  // read already by Bytes()
      (*copy)[at % kIsoBlockSize] = static_cast<char>(bytes[i]);
    }
  }

  const std::map<int64_t, std::string>& copies() const { return copies_; }

 private:
  BlockReader& disc_;
  std::map<int64_t, std::string> copies_;
};

void PutLittle(unsigned char* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}
void PutBig(unsigned char* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[3 - i] = static_cast<unsigned char>(value >> (8 * i));
}

// Lowers one address field by `by`; false when it could not be read.
bool Lower(BlockCopies& copies, const AddressField& field, int64_t by, uint64_t* unmovable) {
  const size_t size = field.form == AddressField::kBoth ? 8 : 4;
  unsigned char bytes[8];
  if (!copies.Bytes(field, size, bytes)) return false;
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    value |= field.form == AddressField::kBig ? uint32_t{bytes[i]} << (8 * (3 - i))
                                              : uint32_t{bytes[i]} << (8 * i);
  }
  if (value < by) {
    if (!field.loose) ++*unmovable;
    return true;
  }
  value -= static_cast<uint32_t>(by);
  if (field.form == AddressField::kBig) {
    PutBig(bytes, value);
  } else {
    PutLittle(bytes, value);
    if (field.form == AddressField::kBoth) PutBig(bytes + 4, value);
  }
  copies.SetBytes(field, bytes, size);
  return true;
}

}  // namespace

bool PlanIso(const Disc& disc, IsoLayout* layout, std::string* problem) {
  *layout = IsoLayout();
  for (size_t i = 0; i < disc.tracks.size(); ++i) {
    const DiscTrack& track = disc.tracks[i];
    if (track.available() && !track.audio() && (track.sectors != 0 || track.tail != 0)) {
      layout->tracks.push_back(i);
    }
  }
  // A data track without bytes makes an empty ISO, when there is no other:
  // an NRG image that holds nothing after its header.
  for (size_t i = 0; i < disc.tracks.size() && layout->tracks.empty(); ++i) {
    if (disc.tracks[i].available() && !disc.tracks[i].audio()) layout->tracks.push_back(i);
  }
  if (layout->tracks.empty()) {
    *problem = "it holds no data track";
    return false;
  }
  std::stable_sort(layout->tracks.begin(), layout->tracks.end(), [&disc](size_t a, size_t b) {
    return disc.tracks[a].address < disc.tracks[b].address;
  });
  const DiscTrack* before = nullptr;
  for (size_t index : layout->tracks) {
    const DiscTrack& track = disc.tracks[index];
    if (track.address < 0) {
      *problem = TrackName(track.number) + " starts before the disc's first sector";
      return false;
    }
    if (before != nullptr && track.address < before->end()) {
      *problem =
          TrackName(before->number) + " and " + TrackName(track.number) + " overlap on the disc";
      return false;
    }
    before = &track;
  }
  layout->first = disc.tracks[layout->tracks.front()].address;
  layout->end = before->end();
  // The first data track of the last session that holds data.
  const int last_session = before->session;
  for (size_t index : layout->tracks) {
    if (disc.tracks[index].session == last_session) {
      layout->descriptors_at = disc.tracks[index].address + 16;
      break;
    }
  }
  return true;
}

bool DiscBlocks::ReadBlock(int64_t address, unsigned char* block) {
  std::memset(block, 0, kIsoBlockSize);
  for (const DiscTrack& track : disc_.tracks) {
    if (!track.available() || track.audio() || address < track.address || address >= track.end()) {
      continue;
    }
    const SectorFormat& format = track.format();
    const uint64_t at = track.offset +
                        static_cast<uint64_t>(address - track.address) * format.size +
                        format.data_offset;
    size_t delivered = 0;
    return files_[static_cast<size_t>(track.file)].bytes->ReadAt(at, block, kIsoBlockSize,
                                                                 &delivered);
  }
  return true;
}

bool PlanRewrite(BlockReader& disc, const IsoLayout& layout, IsoRewrite* rewrite) {
  *rewrite = IsoRewrite();
  if (!layout.Rewrites()) return true;
  IsoWalk walk;
  if (!WalkIsoFileSystem(disc, layout.descriptors_at, layout.first, layout.end, &walk)) {
    return false;
  }
  const bool move = layout.first != 0;
  rewrite->udf_left = move && walk.udf;
  rewrite->found = walk.found();
  if (walk.descriptors.empty()) return true;

  BlockCopies copies(disc);
  std::map<int64_t, int64_t> destination;  // by disc address
  for (size_t i = 0; i < walk.descriptors.size(); ++i) {
    destination[walk.descriptors[i]] = 16 + static_cast<int64_t>(i);
    std::string* descriptor = nullptr;
    if (!copies.Get(walk.descriptors[i], &descriptor)) return false;
    const int type = walk.descriptor_types[i];
    if (type == 1 || type == 2) {
      auto* bytes = reinterpret_cast<unsigned char*>(&(*descriptor)[0]);
      PutLittle(bytes + 80, static_cast<uint32_t>(layout.blocks()));
      PutBig(bytes + 84, static_cast<uint32_t>(layout.blocks()));
    }
  }
  if (move) {
    for (const AddressField& field : walk.addresses) {
      if (!Lower(copies, field, layout.first, &rewrite->unmovable)) return false;
    }
  }
  // Should a block of an earlier session stand where the descriptors go,
  // the descriptors win: they are what a reader looks for there.
  std::map<int64_t, const std::string*> by_block;
  for (const auto& [address, bytes] : copies.copies()) {
    if (destination.count(address) == 0) by_block[address - layout.first] = &bytes;
  }
  for (const auto& [address, block] : destination) {
    by_block[block] = &copies.copies().at(address);
  }
  for (const auto& [block, bytes] : by_block) {
    if (block >= 0 && block < static_cast<int64_t>(layout.blocks())) {
      rewrite->blocks.push_back({block, *bytes});
    }
  }
  return true;
}
