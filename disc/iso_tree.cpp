#include "disc/iso_tree.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "disc/byte_order.h"

namespace {

// Far beyond any real disc, near enough that a hostile one cannot hold us.
const int kMostDescriptors = 64;
const uint64_t kMostRecords = 1000000;
const int kDeepest = 64;
const uint64_t kLargestDirectory = 16 * 1048576;
const uint64_t kLargestPathTable = 32 * 1048576;
const uint64_t kMostContinuations = 100000;

const size_t kRecordHeader = 33;  // a directory record up to its name

// What El Torito's emulated floppies hold, by media type: 1.2, 1.44 and
// 2.88 MB.
const uint64_t kFloppyBlocks[] = {600, 720, 1440};

uint32_t Little32(const unsigned char* bytes) {
  return static_cast<uint32_t>(LittleEndian(bytes, 4));
}
uint32_t Big32(const unsigned char* bytes) { return static_cast<uint32_t>(BigEndian(bytes, 4)); }

uint64_t BlocksOf(uint64_t bytes) { return (bytes + kIsoBlockSize - 1) / kIsoBlockSize; }

bool Signature(const unsigned char* bytes, const char* signature) {
  return bytes[0] == signature[0] && bytes[1] == signature[1];
}

// A Rock Ridge continuation area still to be read.
struct Continuation {
  int64_t block;
  uint32_t offset;
  uint32_t length;
};

class Walker {
 public:
  // A directory still to be read, and the directory whose record named it.
  struct PendingDirectory {
    int64_t block;
    uint64_t size;
    int depth;
    int64_t parent;
  };
  using Pending = std::vector<PendingDirectory>;

  Walker(BlockReader& blocks, int64_t descriptors_at, int64_t first, int64_t end, IsoWalk* walk)
      : blocks_(blocks), descriptors_at_(descriptors_at), first_(first), end_(end), walk_(walk) {}

  bool Run() {
    unsigned char block[kIsoBlockSize];
    for (int i = 0; i < kMostDescriptors; ++i) {
      const int64_t at = descriptors_at_ + i;
      if (!blocks_.ReadBlock(at, block)) return false;
      if (std::memcmp(block + 1, "CD001", 5) != 0) break;
      walk_->descriptors.push_back(at);
      walk_->descriptor_types.push_back(block[0]);
      if (block[0] == 255) break;
      if (!Descriptor(at, block)) return false;
    }
    if (!FindUdf()) return false;
    walk_->addresses.assign(fields_.begin(), fields_.end());
    CountOutOfOrder();
    return true;
  }

 private:
  bool Inside(int64_t extent, uint64_t bytes) const {
    return extent >= first_ && extent <= end_ &&
           BlocksOf(bytes) <= static_cast<uint64_t>(end_ - extent);
  }

  void Field(int64_t block, uint32_t offset, AddressField::Form form, bool loose = false,
             int64_t parent = -1) {
    fields_.insert(
        AddressField{block + offset / kIsoBlockSize, offset % kIsoBlockSize, form, loose, parent});
  }

  void Extent(int64_t block, uint64_t bytes, IsoExtent::Kind kind, int64_t named_in,
              int64_t continued_in = -1, bool linked = false) {
    const int tree = kind == IsoExtent::kDirectory || kind == IsoExtent::kContinuation ||
                             kind == IsoExtent::kFile
                         ? static_cast<int>(walk_->trees.size()) - 1
                         : -1;
    walk_->extents.push_back({block, BlocksOf(bytes), kind, tree, named_in, continued_in, linked});
  }

  // A reader that reads forward, as libarchive does, takes each directory
  // and continuation area when it comes to it, so the directory that names
  // it must come first; and a file's data only after the directory and the
  // continuation areas that say what the file is.
  void CountOutOfOrder() {
    for (const IsoExtent& extent : walk_->extents) {
      if (extent.tree < 0 || extent.linked) continue;
      const bool file = extent.kind == IsoExtent::kFile;
      const int64_t after = std::max(extent.named_in, extent.continued_in);
      if (file ? extent.block <= after : extent.block < after) {
        ++walk_->trees[static_cast<size_t>(extent.tree)].out_of_order;
      }
    }
  }

  bool Descriptor(int64_t at, const unsigned char* descriptor) {
    const int type = descriptor[0];
    if (type == 0 && std::memcmp(descriptor + 7, "EL TORITO SPECIFICATION", 23) == 0) {
      Field(at, 71, AddressField::kLittle);
      return BootCatalog(Little32(descriptor + 71), at);
    }
    if (type != 1 && type != 2) return true;
    const uint32_t table_size = Little32(descriptor + 132);
    const struct {
      uint32_t offset;
      AddressField::Form form;
    } tables[] = {{140, AddressField::kLittle},
                  {144, AddressField::kLittle},
                  {148, AddressField::kBig},
                  {152, AddressField::kBig}};
    for (const auto& table : tables) {
      const bool big = table.form == AddressField::kBig;
      const uint32_t location =
          big ? Big32(descriptor + table.offset) : Little32(descriptor + table.offset);
      if (location == 0) continue;  // the optional tables are often absent
      Field(at, table.offset, table.form);
      if (!PathTable(location, table_size, big, at)) return false;
    }
    Field(at, 156 + 2, AddressField::kBoth);
    walk_->trees.emplace_back();
    walk_->trees.back().joliet =
        type == 2 && descriptor[88] == '%' && descriptor[89] == '/' &&
        (descriptor[90] == '@' || descriptor[90] == 'C' || descriptor[90] == 'E');
    return Tree(Little32(descriptor + 156 + 2), Little32(descriptor + 156 + 10), at);
  }

  bool PathTable(int64_t location, uint64_t size, bool big, int64_t descriptor) {
    if (size == 0 || size > kLargestPathTable || !Inside(location, size)) return true;
    Extent(location, size, IsoExtent::kPathTable, descriptor);
    std::string table(static_cast<size_t>(BlocksOf(size) * kIsoBlockSize), '\0');
    for (uint64_t b = 0; b < BlocksOf(size); ++b) {
      auto* block = reinterpret_cast<unsigned char*>(&table[b * kIsoBlockSize]);
      if (!blocks_.ReadBlock(location + static_cast<int64_t>(b), block)) return false;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(table.data());
    for (uint64_t at = 0; at + 8 <= size;) {
      const unsigned name_length = bytes[at];
      if (name_length == 0) break;
      Field(location, static_cast<uint32_t>(at + 2),
            big ? AddressField::kBig : AddressField::kLittle);
      at += 8 + name_length + name_length % 2;
    }
    return true;
  }

  // The records of one directory tree, from its root; the root's "."
  // record says whether Rock Ridge (SUSP) entries follow the names.
  bool Tree(int64_t root, uint64_t root_size, int64_t descriptor) {
    IsoTreeCount& count = walk_->trees.back();
    susp_ = false;
    skip_ = 0;
    unsigned char block[kIsoBlockSize];
    if (Inside(root, root_size) && root_size != 0) {
      Extent(root, root_size, IsoExtent::kDirectory, descriptor);
      if (!blocks_.ReadBlock(root, block)) return false;
      const size_t length = block[0];
      if (length >= kRecordHeader + 1 + 7 && block[32] == 1) {
        const unsigned char* sp = block + kRecordHeader + 1;
        susp_ = Signature(sp, "SP") && sp[2] >= 7 && sp[4] == 0xBE && sp[5] == 0xEF;
        skip_ = susp_ ? sp[6] : 0;
        count.rock_ridge = susp_;
      }
    }
    std::set<int64_t> visited;
    linked_.clear();
    Pending pending = {{root, root_size, 0, root}};
    while (!pending.empty() && !walk_->truncated) {
      const PendingDirectory directory = pending.back();
      pending.pop_back();
      if (!visited.insert(directory.block).second) continue;
      ++count.directories;
      bool readable = true;
      if (!Directory(directory, directory.block == root, &pending, &readable)) return false;
      if (!readable) ++count.unreadable_directories;
      while (pending.empty() && !linked_.empty()) {
        const PendingDirectory link = linked_.back();
        linked_.pop_back();
        if (visited.count(link.block) == 0 && !LinkedDirectory(link, &pending)) return false;
      }
    }
    return true;
  }

  // A directory that a Rock Ridge link names by its first block alone: its
  // size is that of its "." record.
  bool LinkedDirectory(const PendingDirectory& link, Pending* pending) {
    unsigned char block[kIsoBlockSize];
    if (Inside(link.block, 1)) {
      if (!blocks_.ReadBlock(link.block, block)) return false;
      const uint32_t size = Little32(block + 10);
      if (block[0] >= kRecordHeader + 1 && block[32] == 1 && block[33] == 0 && size != 0 &&
          Inside(link.block, size)) {
        Extent(link.block, size, IsoExtent::kDirectory, link.parent, -1, true);
        pending->push_back({link.block, size, link.depth, link.parent});
        return true;
      }
    }
    // Named, but no directory to be read there.
    IsoTreeCount& count = walk_->trees.back();
    ++count.directories;
    ++count.unreadable_directories;
    return true;
  }

  bool Directory(const PendingDirectory& directory, bool is_root, Pending* pending,
                 bool* readable) {
    IsoTreeCount& count = walk_->trees.back();
    const int64_t extent = directory.block;
    const uint64_t size = directory.size;
    if (size == 0 || size > kLargestDirectory || !Inside(extent, size)) {
      *readable = false;
      return true;
    }
    unsigned char block[kIsoBlockSize];
    bool first_record = true;
    directory_ = extent;
    parent_ = directory.parent;
    for (uint64_t b = 0; b < BlocksOf(size); ++b) {
      const int64_t at = extent + static_cast<int64_t>(b);
      if (!blocks_.ReadBlock(at, block)) return false;
      const uint64_t in_block =
          size - b * kIsoBlockSize < kIsoBlockSize ? size - b * kIsoBlockSize : kIsoBlockSize;
      for (size_t pos = 0; pos < in_block;) {
        const size_t length = block[pos];
        if (length == 0) break;  // no more records in this block
        const unsigned char* record = block + pos;
        const size_t name_length = length >= kRecordHeader ? record[32] : 0;
        if (length < kRecordHeader + 1 || pos + length > kIsoBlockSize ||
            kRecordHeader + name_length > length) {
          *readable = false;
          return true;
        }
        if (++records_ > kMostRecords) {
          walk_->truncated = true;
          return true;
        }
        const uint32_t target = Little32(record + 2);
        const uint32_t target_size = Little32(record + 10);
        const bool is_directory = (record[25] & 0x02) != 0;
        const bool dot = name_length == 1 && record[33] <= 1;
        // An empty file's extent points at nothing; a ".." record's, where
        // nothing is kept, is taken for the directory that the walk came from.
        Field(at, static_cast<uint32_t>(pos + 2), AddressField::kBoth,
              target_size == 0 && !dot && !is_directory,
              dot && record[33] == 1 ? directory.parent : -1);
        int64_t continued_in = -1;
        if (susp_) {
          size_t use = kRecordHeader + name_length + (name_length % 2 == 0 ? 1 : 0);
          if (!(is_root && first_record)) use += skip_;
          if (use < length && !SystemUse(record + use, length - use, at,
                                         static_cast<uint32_t>(pos + use), &continued_in)) {
            return false;
          }
        }
        first_record = false;
        if (!dot) {
          ++count.files;
          const uint64_t bytes = uint64_t{record[1]} * kIsoBlockSize + target_size;
          if (bytes != 0 && !Inside(target, bytes)) {
            ++count.outside;
            pos += length;
            continue;
          }
          if (bytes != 0) {
            Extent(target, bytes, is_directory ? IsoExtent::kDirectory : IsoExtent::kFile, extent,
                   continued_in);
          }
          if (is_directory) {
            if (directory.depth + 1 > kDeepest) {
              walk_->truncated = true;
            } else {
              pending->push_back({target, target_size, directory.depth + 1, extent});
            }
          }
        }
        pos += length;
      }
    }
    return true;
  }

  // The SUSP entries of a system use area, and of the continuation areas
  // that it leads to, the last of which goes into `continued_in`.
  bool SystemUse(const unsigned char* area, size_t length, int64_t block, uint32_t offset,
                 int64_t* continued_in) {
    std::vector<Continuation> more;
    Entries(area, length, block, offset, &more);
    unsigned char continued[kIsoBlockSize];
    while (!more.empty()) {
      const Continuation next = more.back();
      more.pop_back();
      if (continuations_.size() >= kMostContinuations) {
        walk_->truncated = true;
        return true;
      }
      if (!Inside(next.block, 1) || next.offset >= kIsoBlockSize ||
          next.length > kIsoBlockSize - next.offset) {
        continue;
      }
      *continued_in = std::max(*continued_in, next.block);
      if (!continuations_.insert({next.block, next.offset}).second) continue;
      Extent(next.block, kIsoBlockSize, IsoExtent::kContinuation, directory_);
      if (!blocks_.ReadBlock(next.block, continued)) return false;
      Entries(continued + next.offset, next.length, next.block, next.offset, &more);
    }
    return true;
  }

  void Entries(const unsigned char* area, size_t length, int64_t block, uint32_t offset,
               std::vector<Continuation>* more) {
    for (size_t at = 0; at + 4 <= length;) {
      const size_t entry = area[at + 2];
      if (entry < 4 || at + entry > length || Signature(area + at, "ST")) break;
      const unsigned char* bytes = area + at;
      const auto here = static_cast<uint32_t>(offset + at + 4);
      if (Signature(bytes, "CE") && entry >= 28) {
        Field(block, here, AddressField::kBoth);
        more->push_back({Little32(bytes + 4), Little32(bytes + 12), Little32(bytes + 20)});
      } else if (Signature(bytes, "CL") && entry >= 12) {
        Field(block, here, AddressField::kBoth);
        if (linked_.size() < kMostRecords) {
          linked_.push_back({Little32(bytes + 4), 0, 1, directory_});
        } else {
          walk_->truncated = true;
        }
      } else if (Signature(bytes, "PL") && entry >= 12) {
        // A relocated directory's parent, which the walk reaches by the
        // records; like "..", taken for where the walk came from where it
        // points at nothing kept.
        Field(block, here, AddressField::kBoth, false, parent_);
      }
      at += entry;
    }
  }

  // The boot catalog: a validation entry, the default entry, then sections
  // of entries each under a header.
  bool BootCatalog(int64_t catalog, int64_t descriptor) {
    if (!Inside(catalog, kIsoBlockSize)) return true;
    Extent(catalog, kIsoBlockSize, IsoExtent::kBootCatalog, descriptor);
    unsigned char block[kIsoBlockSize];
    if (!blocks_.ReadBlock(catalog, block)) return false;
    if (block[0] != 0x01) return true;
    bool read = true;
    auto boot_entry = [&](size_t entry) {
      const unsigned char* bytes = block + entry * 32;
      if ((bytes[0] == 0x88 || bytes[0] == 0x00) && Little32(bytes + 8) != 0) {
        Field(catalog, static_cast<uint32_t>(entry * 32 + 8), AddressField::kLittle);
        read = read &&
               BootImage(Little32(bytes + 8), bytes[1] & 0x0F, LittleEndian(bytes + 6, 2), catalog);
      }
    };
    boot_entry(1);
    const size_t kEntries = kIsoBlockSize / 32;
    for (size_t entry = 2; entry < kEntries;) {
      const unsigned char header = block[entry * 32];
      if (header != 0x90 && header != 0x91) break;
      size_t left = LittleEndian(block + entry * 32 + 2, 2);
      for (++entry; left != 0 && entry < kEntries; ++entry) {
        if (block[entry * 32] == 0x44) continue;  // extends the entry before it
        boot_entry(entry);
        --left;
      }
      if (header == 0x91) break;
    }
    return read;
  }

  // What a boot entry loads: its count of 512-byte sectors, or what the
  // floppy or hard disk that it emulates holds. A boot info table (the
  // session's primary descriptor and the image's own address at byte 8, as
  // ISOLINUX and GRUB want it) holds addresses that move with the image,
  // and the image's length, which may be more than is loaded: the boot code
  // reads the rest itself.
  bool BootImage(int64_t image, int media, uint64_t sectors, int64_t catalog) {
    if (!Inside(image, 1)) return true;
    unsigned char block[kIsoBlockSize];
    if (!blocks_.ReadBlock(image, block)) return false;
    uint64_t bytes = (sectors == 0 ? 1 : sectors) * 512;
    if (media >= 1 && media <= 3) bytes = kFloppyBlocks[media - 1] * kIsoBlockSize;
    if (media == 4 && block[510] == 0x55 && block[511] == 0xAA) {
      for (size_t at = 446; at < 510; at += 16) {
        if (block[at + 4] == 0) continue;  // an unused partition entry
        bytes =
            std::max(bytes, (uint64_t{Little32(block + at + 8)} + Little32(block + at + 12)) * 512);
      }
    }
    if (Little32(block + 8) == descriptors_at_ && int64_t{Little32(block + 12)} == image) {
      Field(image, 8, AddressField::kLittle);
      Field(image, 12, AddressField::kLittle);
      bytes = std::max<uint64_t>(bytes, Little32(block + 16));
    }
    // What lies past the volume's end is not there to keep.
    bytes = std::min(bytes, static_cast<uint64_t>(end_ - image) * kIsoBlockSize);
    Extent(image, bytes, IsoExtent::kBootImage, catalog);
    return true;
  }

  // A UDF volume recognition sequence beside or instead of the ISO 9660
  // descriptors.
  bool FindUdf() {
    unsigned char block[kIsoBlockSize];
    for (int64_t at = descriptors_at_; at < descriptors_at_ + 32; ++at) {
      if (!blocks_.ReadBlock(at, block)) return false;
      if (std::memcmp(block + 1, "NSR02", 5) == 0 || std::memcmp(block + 1, "NSR03", 5) == 0) {
        walk_->udf = true;
        break;
      }
    }
    return true;
  }

  BlockReader& blocks_;
  const int64_t descriptors_at_;
  const int64_t first_;
  const int64_t end_;
  IsoWalk* walk_;
  std::set<AddressField> fields_;
  std::set<std::pair<int64_t, uint32_t>> continuations_;
  uint64_t records_ = 0;
  int64_t directory_ = 0;  // the first block of the directory whose records are being read
  int64_t parent_ = 0;     // that of the directory whose record named it
  // Directories that a Rock Ridge link (CL) names, to be read when the
  // records have led to all they name: readers that follow the links find
  // them, and a mastering tool that adds a session may leave a relocated
  // directory's link pointing into the session before. Their size is not
  // known until they are read.
  Pending linked_;
  bool susp_ = false;
  size_t skip_ = 0;
};

}  // namespace

bool IsoImageBlocks::ReadBlock(int64_t address, unsigned char* block) {
  std::memset(block, 0, kIsoBlockSize);
  if (address < 0) return true;
  size_t delivered = 0;
  return iso_.ReadAt(static_cast<uint64_t>(address) * kIsoBlockSize, block, kIsoBlockSize,
                     &delivered);
}

int IsoWalk::ForwardTree() const {
  int primary = -1, joliet = -1;
  for (size_t i = 0; i < trees.size(); ++i) {
    int& first = trees[i].joliet ? joliet : primary;
    if (first < 0) first = static_cast<int>(i);
  }
  if (primary >= 0 && (trees[static_cast<size_t>(primary)].rock_ridge || joliet < 0)) {
    return primary;
  }
  return joliet >= 0 ? joliet : primary;
}

bool WalkIsoFileSystem(BlockReader& blocks, int64_t descriptors_at, int64_t first, int64_t end,
                       IsoWalk* walk) {
  *walk = IsoWalk();
  return Walker(blocks, descriptors_at, first, end, walk).Run();
}
