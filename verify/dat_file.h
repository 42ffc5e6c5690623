// DAT files of known good dumps, as preservation groups publish them, and
// the matching of an image's files against one. Two forms are read: Logiqx
// XML (a <datafile> of <game name> or <machine name> elements, each listing
// its files as <rom name size crc md5 sha1/>) and ClrMamePro text (game (
// name ... rom ( name ... size ... crc ... md5 ... sha1 ... ) ), the same
// keys), told apart by their first bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disc/disc.h"
#include "platform/checksums.h"
#include "platform/file.h"

// One file of a game as the DAT lists it. Checksums are lowercase hex, empty
// when the DAT gives none.
struct DatRom {
  std::string name;
  bool has_size = false;  // a size attribute of decimal digits
  uint64_t size = 0;
  std::string crc32;  // 8 digits: the DAT's, with the leading zeros that some DATs drop
  std::string md5;
  std::string sha1;
};

struct DatGame {
  std::string name;
  std::vector<DatRom> roms;
};

// A file of an image with its checksums, named as a DAT would name it.
struct ImageFile {
  std::string name;
  // N for a file of track N's bytes ("<base> (Track N).bin"), 0 for an
  // input or output file of the image.
  unsigned track = 0;
  Digests digests;
};

// What a DAT says of an image's files.
struct DatVerdict {
  enum class Kind { kVerified, kDiffers, kNotInDat };
  Kind kind = Kind::kNotInDat;
  std::string game;      // the game the image was taken for; empty when none
  std::string sentence;  // "verified: every track matches 'Title (USA)'", ...
};

class DatFile {
 public:
  // Reads a DAT file, names in program text. kRefused for a file that is
  // no DAT (of neither form, saying what it is; not well-formed, with its
  // line; no game), holds what this reader does not take (a name or
  // description longer than kLongestName, an XML DOCTYPE with declarations
  // of its own), or cannot be one (a folder, a missing file); kReadFailed
  // when a read failed: `problem` says it in one sentence that names the
  // file.
  ReadResult Read(const std::string& path, std::string* problem);

  const std::vector<DatGame>& games() const { return games_; }

  // Whether `rom` is a file of these checksums: the sizes agree, and so does
  // every checksum that the DAT lists, of which there is at least one.
  static bool Matches(const DatRom& rom, const Digests& digests);

  // What the DAT says of one image's files. See dat_file.cpp for the rules.
  DatVerdict Match(const std::vector<ImageFile>& files) const;

  // The most games and the most roms that a DAT may list, so that a huge
  // one is refused rather than exhausting memory (a 32-bit process has 2 GiB
  // in all). The largest DATs list some hundred thousand.
  static constexpr size_t kMostGames = 1000000;
  static constexpr size_t kMostRoms = 1000000;
  // The longest name or description, in bytes: real ones take a few
  // hundred, and held to this, memory follows the number of games and roms
  // rather than what one of them says.
  static constexpr size_t kLongestName = 4096;

 private:
  ReadResult ReadXml(File& file, const std::string& path, std::string* problem);
  ReadResult ReadClrMamePro(File& file, const std::string& path, std::string* problem);
  // Each false, with `*problem`, once the DAT lists more than this reader
  // takes.
  bool AddGame(const std::string& name, const std::string& path, std::string* problem);
  bool AddRom(DatRom rom, const std::string& path, std::string* problem);

  struct Where {
    uint64_t size;
    uint32_t game;
    uint32_t rom;
  };
  // The roms that match `digests`, found by size.
  std::vector<Where> Find(const Digests& digests) const;

  std::vector<DatGame> games_;
  size_t roms_ = 0;
  std::vector<Where> by_size_;  // every rom with a size, ordered by it
};

// The DAT line of a file: <rom name="..." size="..." crc="..." md5="..."
// sha1="..."/>, its name's markup characters escaped.
std::string DatLine(const std::string& name, const Digests& digests);
