#include "disc/disc_iso.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "common/text.h"
#include "disc/sector_check.h"

namespace {

// Every block that the walk reads, kept: the blocks that hold address
// fields are changed in place, and a compact ISO writes all of them from
// here rather than reading them again.
class BlockCopies : public BlockReader {
 public:
  explicit BlockCopies(BlockReader& disc) : disc_(disc) {}

  bool ReadBlock(int64_t address, unsigned char* block) override {
    std::string* copy = nullptr;
    if (!Get(address, &copy)) return false;
    std::memcpy(block, copy->data(), kIsoBlockSize);
    return true;
  }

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
    std::string* copy = nullptr;
    for (size_t i = 0; i < count; ++i) {
      const uint32_t at = field.offset + static_cast<uint32_t>(i);
      if ((i == 0 || at % kIsoBlockSize == 0) && !Get(field.block + at / kIsoBlockSize, &copy)) {
        return false;
      }
      out[i] = static_cast<unsigned char>((*copy)[at % kIsoBlockSize]);
    }
    return true;
  }

  void SetBytes(const AddressField& field, const unsigned char* bytes, size_t count) {
    std::string* copy = nullptr;
    for (size_t i = 0; i < count; ++i) {
      const uint32_t at = field.offset + static_cast<uint32_t>(i);
      if (i == 0 || at % kIsoBlockSize == 0) {
        const int64_t block = field.block + at / kIsoBlockSize;
        Get(block, &copy);  // read already by Bytes()
        changed_.insert(block);
      }
      (*copy)[at % kIsoBlockSize] = static_cast<char>(bytes[i]);
    }
  }

  void Changed(int64_t address) { changed_.insert(address); }

  const std::map<int64_t, std::string>& copies() const { return copies_; }
  const std::set<int64_t>& changed() const { return changed_; }

 private:
  BlockReader& disc_;
  std::map<int64_t, std::string> copies_;
  std::set<int64_t> changed_;
};

void PutLittle(unsigned char* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}
void PutBig(unsigned char* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[3 - i] = static_cast<unsigned char>(value >> (8 * i));
}

size_t FieldSize(const AddressField& field) { return field.form == AddressField::kBoth ? 8 : 4; }

// The address a field holds; false when its block could not be read.
bool ReadField(BlockCopies& copies, const AddressField& field, uint32_t* value) {
  unsigned char bytes[8];
  if (!copies.Bytes(field, FieldSize(field), bytes)) return false;
  *value = 0;
  for (int i = 0; i < 4; ++i) {
    *value |= field.form == AddressField::kBig ? uint32_t{bytes[i]} << (8 * (3 - i))
                                               : uint32_t{bytes[i]} << (8 * i);
  }
  return true;
}

void WriteField(BlockCopies& copies, const AddressField& field, uint32_t value) {
  unsigned char bytes[8];
  if (field.form == AddressField::kBig) {
    PutBig(bytes, value);
  } else {
    PutLittle(bytes, value);
    if (field.form == AddressField::kBoth) PutBig(bytes + 4, value);
  }
  copies.SetBytes(field, bytes, FieldSize(field));
}

// Where the blocks of a file system go: runs of disc addresses, each to a
// run of ISO blocks. Moving a CD-Extra disc's file system down is one run;
// a compact ISO is a run for each piece it takes.
class BlockMap {
 public:
  void Add(int64_t from, uint64_t count, int64_t to) {
    ends_[from] = from + static_cast<int64_t>(count);
    to_[from] = to;
  }

  // False for an address that no run holds.
  bool Find(int64_t from, int64_t* to) const {
    auto run = ends_.upper_bound(from);
    if (run == ends_.begin() || from >= (--run)->second) return false;
    *to = to_.at(run->first) + (from - run->first);
    return true;
  }

 private:
  // By the first disc address of each run: one past its last, and where it goes.
  std::map<int64_t, int64_t> ends_;
  std::map<int64_t, int64_t> to_;
};

// Where a field that points at what `map` does not hold goes in a file
// system laid out anew: an empty file's, which points at nothing, to
// `empty_at`; a parent's, to where the walk came from. False for any other.
bool StandIn(const AddressField& field, const BlockMap& map, int64_t empty_at, int64_t* to) {
  if (field.loose) {
    *to = empty_at;
    return true;
  }
  return field.parent >= 0 && map.Find(field.parent, to);
}

// Moves one address field through `map`. An address that no run holds
// stays as it is and counts in `unmovable` (an empty file's does not count),
// unless `empty_at` is given (>= 0): then it takes its stand-in where it has
// one.
bool Move(BlockCopies& copies, const AddressField& field, const BlockMap& map, int64_t empty_at,
          uint64_t* unmovable) {
  uint32_t value = 0;
  if (!ReadField(copies, field, &value)) return false;
  int64_t moved = 0;
  if (map.Find(value, &moved) || (empty_at >= 0 && StandIn(field, map, empty_at, &moved))) {
    WriteField(copies, field, static_cast<uint32_t>(moved));
  } else if (!field.loose) {
    ++*unmovable;
  }
  return true;
}

// The pieces of a compact ISO: blocks that must stay together because
// something names them as one extent, whatever else overlaps them.
struct Piece {
  int64_t from = 0;
  int64_t to = 0;         // one past its last block
  bool metadata = false;  // it holds a path table, directory, continuation area or boot catalog
};

// The piece that holds `address` (pieces are sorted and apart), or
// pieces.size() for none.
size_t PieceOf(const std::vector<Piece>& pieces, int64_t address) {
  auto after = std::upper_bound(pieces.begin(), pieces.end(), address,
                                [](int64_t at, const Piece& piece) { return at < piece.from; });
  if (after == pieces.begin() || address >= (after - 1)->to) return pieces.size();
  return static_cast<size_t>(after - pieces.begin()) - 1;
}

// Whether the walk found all that the last session's view holds, so that
// what it did not find can be left out.
bool WalkIsWhole(const IsoWalk& walk) {
  if (!walk.found() || walk.truncated || walk.udf) return false;
  for (const IsoTreeCount& tree : walk.trees) {
    if (tree.outside != 0 || tree.unreadable_directories != 0) return false;
  }
  return true;
}

// The order of a compact ISO, as a mastering tool lays out a session: the
// system area and the volume descriptors at its start; then every piece
// that holds metadata in the order of disc addresses, but never before the
// directory (or descriptor) that names it, which is the order in which a
// reader reading forward asks for them; then the pieces of file data in the
// order of their disc addresses, so that reads go forward. False when an
// extent reaches into the system area from before it.
bool PlanCompact(const IsoWalk& walk, int64_t session, std::vector<IsoRun>* runs,
                 int64_t* data_at) {
  // The extents by their first block (the longest of those that start
  // there), and the first blocks of those that hold metadata.
  std::map<int64_t, int64_t> spans = {{session, walk.descriptors.back() + 1}};
  std::set<int64_t> metadata = {session};
  for (const IsoExtent& extent : walk.extents) {
    if (extent.blocks == 0) continue;
    int64_t& end = spans[extent.block];
    end = std::max(end, extent.block + static_cast<int64_t>(extent.blocks));
    if (extent.metadata()) metadata.insert(extent.block);
  }
  std::vector<Piece> pieces;
  for (const auto& [from, to] : spans) {
    const bool holds_metadata = metadata.count(from) != 0;
    if (!pieces.empty() && from < pieces.back().to) {
      pieces.back().to = std::max(pieces.back().to, to);
      pieces.back().metadata = pieces.back().metadata || holds_metadata;
    } else {
      pieces.push_back({from, to, holds_metadata});
    }
  }
  const size_t head = PieceOf(pieces, session);
  if (head == pieces.size() || pieces[head].from != session) return false;

  // What names what, piece to piece: a piece of metadata comes after each
  // that names anything in it (a file's directory too, for a boot catalog
  // that the tree also names as a file). Each piece's names are a list
  // through `next_name`.
  const size_t kNone = pieces.size();
  std::vector<size_t> first_name(pieces.size(), kNone), named(walk.extents.size()),
      next_name(walk.extents.size()), namers(pieces.size(), 0);
  for (size_t i = 0; i < walk.extents.size(); ++i) {
    const IsoExtent& extent = walk.extents[i];
    if (extent.blocks == 0 || extent.linked) continue;
    const size_t namer = PieceOf(pieces, extent.named_in);
    named[i] = PieceOf(pieces, extent.block);
    if (namer == kNone || namer == named[i] || !pieces[named[i]].metadata) continue;
    next_name[i] = first_name[namer];
    first_name[namer] = i;
    ++namers[named[i]];
  }
  // Pieces are ready in the order of disc addresses, which is theirs.
  std::vector<size_t> order;
  std::vector<bool> placed(pieces.size(), false);
  std::set<int64_t> ready;
  auto place = [&](size_t piece) {
    order.push_back(piece);
    placed[piece] = true;
    for (size_t name = first_name[piece]; name != kNone; name = next_name[name]) {
      if (--namers[named[name]] == 0 && !placed[named[name]]) {
        ready.insert(static_cast<int64_t>(named[name]));
      }
    }
  };
  place(head);
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].metadata && !placed[i] && namers[i] == 0) ready.insert(static_cast<int64_t>(i));
  }
  size_t unplaced = 0;  // where to look for a piece of a loop of names
  for (;;) {
    while (!ready.empty()) {
      const auto next = static_cast<size_t>(*ready.begin());
      ready.erase(ready.begin());
      if (!placed[next]) place(next);
    }
    while (unplaced < pieces.size() && (placed[unplaced] || !pieces[unplaced].metadata)) {
      ++unplaced;
    }
    if (unplaced == pieces.size()) break;
    place(unplaced);  // a directory that names its own ancestor: no order holds for all
  }
  int64_t at = 0;
  for (size_t i : order) at += pieces[i].to - pieces[i].from;
  *data_at = at;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (!placed[i]) order.push_back(i);
  }
  runs->clear();
  for (size_t i : order) {
    const Piece& piece = pieces[i];
    const auto blocks = static_cast<uint64_t>(piece.to - piece.from);
    if (!runs->empty() &&
        runs->back().address + static_cast<int64_t>(runs->back().blocks) == piece.from) {
      runs->back().blocks += blocks;
    } else {
      runs->push_back({piece.from, blocks});
    }
  }
  return true;
}

// Whether every address points at what `map` holds, or has a stand-in
// there. False only when a block could not be read.
bool MapHoldsAll(BlockCopies& copies, const IsoWalk& walk, const BlockMap& map, bool* holds) {
  *holds = false;
  for (const AddressField& field : walk.addresses) {
    uint32_t value = 0;
    int64_t to = 0;
    if (!ReadField(copies, field, &value)) return false;
    if (!map.Find(value, &to) && !StandIn(field, map, 0, &to)) return true;
  }
  *holds = true;
  return true;
}

// The descriptors with the ISO's size as their volume space size.
bool SetVolumeSize(BlockCopies& copies, const IsoWalk& walk, uint64_t blocks) {
  for (size_t i = 0; i < walk.descriptors.size(); ++i) {
    std::string* descriptor = nullptr;
    if (!copies.Get(walk.descriptors[i], &descriptor)) return false;
    copies.Changed(walk.descriptors[i]);
    const int type = walk.descriptor_types[i];
    if (type == 1 || type == 2) {
      auto* bytes = reinterpret_cast<unsigned char*>(&(*descriptor)[0]);
      PutLittle(bytes + 80, static_cast<uint32_t>(blocks));
      PutBig(bytes + 84, static_cast<uint32_t>(blocks));
    }
  }
  return true;
}

// The compact ISO of the last session's view, in `rewrite`, where its file
// system can be laid out anew; `*made` says whether it could. False only
// when a block could not be read.
bool PlanCompactIso(BlockCopies& copies, const IsoWalk& walk, int64_t session, IsoRewrite* rewrite,
                    bool* made) {
  *made = false;
  std::vector<IsoRun> runs;
  int64_t data_at = 0;
  if (!PlanCompact(walk, session, &runs, &data_at)) return true;
  BlockMap map;
  int64_t blocks = 0;
  for (const IsoRun& run : runs) {
    map.Add(run.address, run.blocks, blocks);
    blocks += static_cast<int64_t>(run.blocks);
  }
  bool holds = false;
  if (!MapHoldsAll(copies, walk, map, &holds)) return false;
  if (!holds) return true;
  for (const AddressField& field : walk.addresses) {
    if (!Move(copies, field, map, data_at, &rewrite->unmovable)) return false;
  }
  if (!SetVolumeSize(copies, walk, static_cast<uint64_t>(blocks))) return false;
  std::map<int64_t, int64_t> by_block;  // the disc address of each block read
  for (const auto& [address, bytes] : copies.copies()) {
    int64_t block = 0;
    if (map.Find(address, &block)) by_block[block] = address;
  }
  for (const auto& [block, address] : by_block) {
    rewrite->blocks.push_back({block, address, copies.copies().at(address)});
  }
  rewrite->runs = std::move(runs);
  rewrite->compact = true;
  *made = true;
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
  // By address, and by their order on the disc where two share one.
  std::sort(layout->tracks.begin(), layout->tracks.end(), [&disc](size_t a, size_t b) {
    return disc.tracks[a].address != disc.tracks[b].address
               ? disc.tracks[a].address < disc.tracks[b].address
               : a < b;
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
  // Sessions follow one another on the disc.
  layout->sessions = 1;
  for (size_t i = 1; i < layout->tracks.size(); ++i) {
    if (disc.tracks[layout->tracks[i]].session != disc.tracks[layout->tracks[i - 1]].session) {
      ++layout->sessions;
    }
  }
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
    const uint64_t at = track.offset + static_cast<uint64_t>(address - track.address) * format.size;
    ByteSource& bytes = *files_[static_cast<size_t>(track.file)].bytes;
    size_t delivered = 0;
    if (format.size == kIsoBlockSize) return bytes.ReadAt(at, block, kIsoBlockSize, &delivered);
    unsigned char sector[2448] = {};  // the largest sector
    if (!bytes.ReadAt(at, sector, format.size, &delivered)) return false;
    std::memcpy(block, sector + format.data_offset, kIsoBlockSize);
    if (IsForm2(format, sector)) form2_.insert(address);
    if (format.mode_byte != 0 && !bytes.Rebuilt(at, kRawSectorSize) &&
        !RawSectorPasses(format, sector, address)) {
      damaged_.insert(address);
    }
    return true;
  }
  return true;
}

DiscBlocks::SectorNote DiscBlocks::NoteOf(int64_t address) const {
  SectorNote note;
  note.form2 = form2_.count(address) != 0;
  note.damaged = damaged_.count(address) != 0;
  return note;
}

uint64_t IsoRewrite::Blocks() const {
  uint64_t sum = 0;
  for (const IsoRun& run : runs) sum += run.blocks;
  return sum;
}

bool PlanRewrite(BlockReader& disc, const IsoLayout& layout, IsoRewrite* rewrite) {
  *rewrite = IsoRewrite();
  rewrite->runs = {{layout.first, layout.blocks()}};
  if (!layout.Rewrites()) return true;
  BlockCopies copies(disc);
  IsoWalk walk;
  if (!WalkIsoFileSystem(copies, layout.descriptors_at, layout.first, layout.end, &walk)) {
    return false;
  }
  const bool move = layout.first != 0;
  rewrite->udf_left = move && walk.udf;
  rewrite->found = walk.found();
  if (walk.descriptors.empty()) return true;
  if (layout.sessions > 1 && WalkIsWhole(walk)) {
    bool made = false;
    if (!PlanCompactIso(copies, walk, layout.descriptors_at - 16, rewrite, &made)) return false;
    if (made) return true;
  }

  // By disc address: a file system that does not start at disc address 0
  // moves down by one shift.
  if (!SetVolumeSize(copies, walk, layout.blocks())) return false;
  if (move) {
    BlockMap map;
    map.Add(layout.first, uint64_t{1} << 32, 0);  // every address a field can hold
    for (const AddressField& field : walk.addresses) {
      if (!Move(copies, field, map, -1, &rewrite->unmovable)) return false;
    }
  }
  // Should a block of an earlier session stand where the descriptors go,
  // the descriptors win: they are what a reader looks for there.
  std::map<int64_t, int64_t> destination;  // by disc address
  for (size_t i = 0; i < walk.descriptors.size(); ++i) {
    destination[walk.descriptors[i]] = 16 + static_cast<int64_t>(i);
  }
  std::map<int64_t, int64_t> by_block;  // the disc address of each block to write
  for (int64_t address : copies.changed()) {
    if (destination.count(address) == 0) by_block[address - layout.first] = address;
  }
  for (const auto& [address, block] : destination) by_block[block] = address;
  for (const auto& [block, address] : by_block) {
    if (block >= 0 && block < static_cast<int64_t>(layout.blocks())) {
      rewrite->blocks.push_back({block, address, copies.copies().at(address)});
    }
  }
  return true;
}
