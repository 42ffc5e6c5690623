#include "verify/dat_file.h"

#include <algorithm>
#include <map>

#include "common/text.h"
#include "verify/clrmamepro_tokens.h"
#include "platform/file.h"
#include "platform/file_source.h"
#include "platform/text_encoding.h"
#include "platform/xml_reader.h"

namespace {

char LowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerCase(std::string text) {
  for (char& c : text) c = LowerCase(c);
  return text;
}

bool IsHex(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Decimal digits alone, at most what 64 bits hold.
bool ParseSize(const std::string& text, uint64_t* size) {
  if (text.empty() || text.size() > 20) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *size = value;
  return true;
}

// Takes one of a rom's values, given by its key (an XML attribute or a
// ClrMamePro key); keys this reader does not use are passed over.
void TakeRomValue(const std::string& key, const std::string& value, DatRom* rom) {
  if (key == "name") {
    rom->name = ProgramText(value, TextEncoding::kUtf8);
  } else if (key == "size") {
    rom->has_size = ParseSize(value, &rom->size);
  } else if (key == "crc") {
    rom->crc32 = LowerCase(value);
    // Some tools write a CRC32 without its leading zeros.
    if (!rom->crc32.empty() && rom->crc32.size() < 8 && IsHex(rom->crc32)) {
      rom->crc32.insert(0, 8 - rom->crc32.size(), '0');
    }
  } else if (key == "md5") {
    rom->md5 = LowerCase(value);
  } else if (key == "sha1") {
    rom->sha1 = LowerCase(value);
  }
}

// The name attribute's value as it stands; empty when there is none.
std::string NameOf(const std::vector<XmlAttribute>& attributes) {
  for (const XmlAttribute& attribute : attributes) {
    if (attribute.name == "name") return attribute.value;
  }
  return "";
}

enum class DatForm { kXml, kClrMamePro, kNeither };

bool StartsWith(const std::string& text, const char* start, size_t length) {
  return text.compare(0, length, start, length) == 0;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// What a file is, told by its first bytes `head`: XML starts with '<' (or a
// UTF-16 byte-order mark), ClrMamePro text with a word and '('. For
// neither, `*what` says what it is, to follow "<path> is no DAT file: ".
DatForm FormOf(const std::string& head, std::string* what) {
  static const struct {
    const char* mark;
    size_t length;
    const char* kind;
  } kArchives[] = {
      {"PK\x03\x04", 4, "a ZIP archive"},
      {"7z\xBC\xAF\x27\x1C", 6, "a 7-Zip archive"},
      {"Rar!\x1A\x07", 6, "a RAR archive"},
      {"\x1F\x8B", 2, "gzip-compressed"},
  };
  for (const auto& archive : kArchives) {
    if (StartsWith(head, archive.mark, archive.length)) {
      *what = std::string("it is ") + archive.kind + " (the DAT in it is to be unpacked first)";
      return DatForm::kNeither;
    }
  }
  if (StartsWith(head, "\xFF\xFE", 2) || StartsWith(head, "\xFE\xFF", 2)) return DatForm::kXml;
  size_t at = StartsWith(head, "\xEF\xBB\xBF", 3) ? 3 : 0;
  while (at < head.size() && IsBlank(head[at])) ++at;
  if (head.empty()) {
    *what = "it is empty";
    return DatForm::kNeither;
  }
  if (at == head.size()) {
    *what = "it holds nothing but blank space";
    return DatForm::kNeither;
  }
  if (head[at] == '<') return DatForm::kXml;
  // Text holds no NUL (UTF-16 text, which does, starts with a '<' or a
  // byte-order mark when it is XML).
  if (head.find('\0') != std::string::npos) {
    *what = "it is binary data, neither XML nor ClrMamePro text";
    return DatForm::kNeither;
  }
  size_t word = at;
  while (word < head.size() && !IsBlank(head[word]) && head[word] != '(' && head[word] != ')' &&
         head[word] != '"') {
    ++word;
  }
  size_t open = word;
  while (open < head.size() && IsBlank(head[open])) ++open;
  if (word > at && open < head.size() && head[open] == '(') return DatForm::kClrMamePro;
  *what = "its text starts with neither '<' (XML) nor a word and '(' (ClrMamePro text)";
  return DatForm::kNeither;
}

// N of a rom named "... (Track N).bin", as Redump names the tracks of a
// disc of more than one; 0 for any other name.
unsigned TrackNumberOf(const std::string& name) {
  const std::string lower = LowerCase(name);
  const size_t at = lower.rfind("(track ");
  if (at == std::string::npos) return 0;
  unsigned number = 0;
  size_t i = at + 7;
  for (; i < lower.size() && lower[i] >= '0' && lower[i] <= '9' && number < 1000; ++i) {
    number = number * 10 + static_cast<unsigned>(lower[i] - '0');
  }
  return i < lower.size() && lower[i] == ')' && i > at + 7 ? number : 0;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && LowerCase(text.substr(text.size() - end.size())) == end;
}

std::string Quoted(const std::string& name) { return "'" + Shown(name) + "'"; }

}  // namespace

ReadResult DatFile::Read(const std::string& path, std::string* problem) {
  games_.clear();
  by_size_.clear();
  roms_ = 0;
  File file;
  const File::Opened opened = file.OpenForReading(path);
  if (opened != File::Opened::kYes) {
    bool bad_input = false;
    *problem = WhyNotOpened(opened, path, &bad_input);
    return bad_input ? ReadResult::kRefused : ReadResult::kReadFailed;
  }
  std::string head(4096, '\0');
  size_t got = 0;
  if (!file.ReadAt(0, &head[0], head.size(), &got)) {
    *problem = WithReason("cannot read " + Shown(path), SystemErrorText());
    return ReadResult::kReadFailed;
  }
  head.resize(got);
  std::string what;
  ReadResult read = ReadResult::kRead;
  switch (FormOf(head, &what)) {
    case DatForm::kNeither:
      *problem = Shown(path) + " is no DAT file: " + what;
      return ReadResult::kRefused;
    case DatForm::kXml:
      read = ReadXml(file, path, problem);
      break;
    case DatForm::kClrMamePro:
      read = ReadClrMamePro(file, path, problem);
      break;
  }
  if (read == ReadResult::kRead && games_.empty()) {
    *problem = Shown(path) + " is no DAT file: it lists no game";
    read = ReadResult::kRefused;
  }
  if (read != ReadResult::kRead) {
    games_.clear();
    return read;
  }
  for (uint32_t g = 0; g < games_.size(); ++g) {
    for (uint32_t r = 0; r < games_[g].roms.size(); ++r) {
      if (games_[g].roms[r].has_size) by_size_.push_back({games_[g].roms[r].size, g, r});
    }
  }
  std::stable_sort(by_size_.begin(), by_size_.end(),
                   [](const Where& a, const Where& b) { return a.size < b.size; });
  return ReadResult::kRead;
}

bool DatFile::AddGame(const std::string& name, const std::string& path, std::string* problem) {
  if (games_.size() == kMostGames) {
    *problem = Shown(path) + " lists more than " + DecimalText(kMostGames) +
               " games, more than bin2ISO reads";
    return false;
  }
  games_.push_back({ProgramText(name, TextEncoding::kUtf8), {}});
  return true;
}

bool DatFile::AddRom(DatRom rom, const std::string& path, std::string* problem) {
  if (roms_ == kMostRoms) {
    *problem = Shown(path) + " lists more than " + DecimalText(kMostRoms) +
               " roms, more than bin2ISO reads";
    return false;
  }
  games_.back().roms.push_back(std::move(rom));
  ++roms_;
  return true;
}

namespace {

// The sentence for a DAT that holds what this reader does not take.
std::string NotTaken(const std::string& path, uint64_t line, const std::string& reason) {
  return Shown(path) + " cannot be read as a DAT file (line " + DecimalText(line) + ": " + reason +
         ")";
}

const char kLongName[] = "a name longer than 4 KiB";
const char kLongDescription[] = "a description longer than 4 KiB";

}  // namespace

ReadResult DatFile::ReadXml(File& file, const std::string& path, std::string* problem) {
  XmlReader xml;
  std::string error;
  if (!file.SeekTo(0) || !xml.Start(file, &error)) {
    if (error.empty()) error = SystemErrorText();
    *problem = WithReason("cannot read " + Shown(path), error);
    return ReadResult::kReadFailed;
  }
  // Games are <game> or <machine> elements wherever they stand, but not
  // within another; roms count within a game only.
  uint64_t depth = 0;
  uint64_t game_depth = 0;  // 0 outside a game
  uint64_t description_line = 0;
  for (;;) {
    switch (xml.Next()) {
      case XmlReader::Step::kStart: {
        ++depth;
        const bool game = game_depth == 0 && (xml.name() == "game" || xml.name() == "machine");
        if (game || (game_depth != 0 && xml.name() == "rom")) {
          if (NameOf(xml.attributes()).size() > kLongestName) {
            *problem = NotTaken(path, xml.line(), kLongName);
            return ReadResult::kRefused;
          }
        }
        if (game) {
          if (!AddGame(NameOf(xml.attributes()), path, problem)) return ReadResult::kRefused;
          game_depth = depth;
        } else if (game_depth != 0 && xml.name() == "rom") {
          DatRom rom;
          for (const XmlAttribute& attribute : xml.attributes()) {
            TakeRomValue(attribute.name, attribute.value, &rom);
          }
          if (!AddRom(std::move(rom), path, problem)) return ReadResult::kRefused;
        } else if (game_depth != 0 && xml.name() == "description") {
          description_line = xml.line();
        }
        break;
      }
      case XmlReader::Step::kEnd:
        if (game_depth != 0 && xml.name() == "description" && xml.text_length() > kLongestName) {
          *problem = NotTaken(path, description_line, kLongDescription);
          return ReadResult::kRefused;
        }
        if (depth == game_depth) game_depth = 0;
        --depth;
        break;
      case XmlReader::Step::kDone:
        return ReadResult::kRead;
      case XmlReader::Step::kNotWellFormed:
        *problem = Shown(path) + " is not well-formed XML (line " + DecimalText(xml.line()) + ": " +
                   xml.error() + ")";
        return ReadResult::kRefused;
      case XmlReader::Step::kFailed:
        if (xml.line() != 0) {
          *problem = NotTaken(path, xml.line(), xml.error());
          return ReadResult::kRefused;
        }
        *problem = WithReason("cannot read " + Shown(path), xml.error());
        return ReadResult::kReadFailed;
    }
  }
}

// The blocks of a ClrMamePro DAT: `game ( ... )` and `machine ( ... )` give
// games, their `rom ( ... )` blocks roms; other blocks (the `clrmamepro`
// header, `resource`) and keys this reader does not use are passed over,
// whatever their values.
ReadResult DatFile::ReadClrMamePro(File& file, const std::string& path, std::string* problem) {
  using Token = ClrMameProTokens::Token;
  FileSource source(file);
  ClrMameProTokens tokens(source);
  // Says why `token` cannot stand where `expected` should.
  auto fail = [&](Token token, const std::string& expected) {
    if (token == Token::kReadFailed) {
      *problem = WithReason("cannot read " + Shown(path), SystemErrorText());
      return ReadResult::kReadFailed;
    }
    std::string reason = expected + " expected";
    if (token == Token::kEnd) reason = "the file ends where " + expected + " should follow";
    if (token == Token::kUnclosedString) reason = "a '\"' that no other closes";
    *problem = Shown(path) + " is not a well-formed ClrMamePro DAT (line " +
               DecimalText(tokens.line()) + ": " + reason + ")";
    return ReadResult::kRefused;
  };
  auto is_text = [](Token token) { return token == Token::kWord || token == Token::kString; };
  auto quoted_key = [&]() { return "'" + Shown(tokens.text()) + "'"; };
  // Passes over the rest of a block whose '(' has just been read.
  auto skip_block = [&](ReadResult* failure) {
    for (uint64_t open = 1; open != 0;) {
      const Token token = tokens.Next();
      if (token == Token::kOpen) {
        ++open;
      } else if (token == Token::kClose) {
        --open;
      } else if (!is_text(token)) {
        *failure = fail(token, "')'");
        return false;
      }
    }
    return true;
  };
  // Reads the keys and values of a game's or rom's block, whose '(' has
  // just been read, to its ')': `take(key, key_line)` takes each value,
  // just read (a block's '(' included), and says whether it went well.
  auto read_block = [&](auto take, ReadResult* failure) {
    for (;;) {
      Token token = tokens.Next();
      if (token == Token::kClose) return true;
      if (!is_text(token)) {
        *failure = fail(token, "a key or ')'");
        return false;
      }
      const std::string key = tokens.text();
      const std::string expected = "a value of " + quoted_key();
      token = tokens.Next();
      if (token == Token::kOpen || is_text(token)) {
        if (!take(key, token, failure)) return false;
      } else {
        *failure = fail(token, expected);
        return false;
      }
    }
  };
  // A name or description too long to keep.
  auto too_long = [&](const std::string& key, ReadResult* failure) {
    if ((key != "name" && key != "description") || tokens.length() <= kLongestName) return false;
    *problem = NotTaken(path, tokens.line(), key == "name" ? kLongName : kLongDescription);
    *failure = ReadResult::kRefused;
    return true;
  };
  static_assert(ClrMameProTokens::kLongestKept >= kLongestName, "names are kept whole");

  ReadResult failure = ReadResult::kRefused;
  auto take_rom_value = [&](const std::string& key, Token token, ReadResult* failed) {
    if (token == Token::kOpen) return skip_block(failed);
    if (too_long(key, failed)) return false;
    TakeRomValue(key, tokens.text(), &games_.back().roms.back());
    return true;
  };
  auto take_game_value = [&](const std::string& key, Token token, ReadResult* failed) {
    if (token == Token::kOpen) {
      if (key != "rom") return skip_block(failed);
      if (!AddRom(DatRom(), path, problem)) {
        *failed = ReadResult::kRefused;
        return false;
      }
      return read_block(take_rom_value, failed);
    }
    if (too_long(key, failed)) return false;
    if (key == "name") games_.back().name = ProgramText(tokens.text(), TextEncoding::kUtf8);
    return true;
  };
  for (;;) {
    Token token = tokens.Next();
    if (token == Token::kEnd) return ReadResult::kRead;
    if (!is_text(token)) return fail(token, "a block's name (such as 'game')");
    const std::string block = tokens.text();
    const std::string expected = "'(' after " + quoted_key();
    token = tokens.Next();
    if (token != Token::kOpen) return fail(token, expected);
    if (block == "game" || block == "machine") {
      if (!AddGame("", path, problem)) return ReadResult::kRefused;
      if (!read_block(take_game_value, &failure)) return failure;
    } else if (!skip_block(&failure)) {
      return failure;
    }
  }
}

bool DatFile::Matches(const DatRom& rom, const Digests& digests) {
  if (!rom.has_size || rom.size != digests.size) return false;
  if (rom.crc32.empty() && rom.md5.empty() && rom.sha1.empty()) return false;
  return (rom.crc32.empty() || rom.crc32 == digests.crc32) &&
         (rom.md5.empty() || rom.md5 == digests.md5) &&
         (rom.sha1.empty() || rom.sha1 == digests.sha1);
}

std::vector<DatFile::Where> DatFile::Find(const Digests& digests) const {
  std::vector<Where> found;
  auto first =
      std::lower_bound(by_size_.begin(), by_size_.end(), digests.size,
                       [](const Where& where, uint64_t size) { return where.size < size; });
  for (auto at = first; at != by_size_.end() && at->size == digests.size; ++at) {
    if (Matches(games_[at->game].roms[at->rom], digests)) found.push_back(*at);
  }
  return found;
}

// The rules:
// - Each file is looked up by its size and checksums (Matches).
// - What is checked is the image's track files when it has any (the DAT's
//   track files are what a good dump is known by; a CUE sheet or an ISO made
//   from them may differ and still be of a good dump), else all its files.
// - The image is taken for the game that holds the most checked files; of
//   games that hold equally many, the one that holds the most of all its
//   files, then the one with the fewest roms that none of them matches, then
//   the first in the DAT. No file found in any game: "not in the DAT".
// - Each track N is held to that game's rom named "(Track N)", or, for a
//   game that names no track (Redump's discs of one track), to its one rom
//   that is not a CUE sheet; a game whose roms say neither takes a track
//   that matches any of its roms. A track without such a rom is not in the
//   game; a numbered rom without its track is missing.
// - Problems are said in that order, three at most, and how many more.
DatVerdict DatFile::Match(const std::vector<ImageFile>& files) const {
  DatVerdict verdict;
  const bool has_tracks = std::any_of(files.begin(), files.end(),
                                      [](const ImageFile& file) { return file.track != 0; });
  std::vector<std::vector<Where>> found;
  for (const ImageFile& file : files) found.push_back(Find(file.digests));
  auto found_in = [&](size_t file, uint32_t game) {
    return std::any_of(found[file].begin(), found[file].end(),
                       [&](const Where& where) { return where.game == game; });
  };

  struct Score {
    size_t checked = 0, all = 0, roms_left = 0;
    bool BetterThan(const Score& other) const {
      if (checked != other.checked) return checked > other.checked;
      if (all != other.all) return all > other.all;
      return roms_left < other.roms_left;
    }
  };
  std::vector<uint32_t> candidates;
  for (const auto& matches : found) {
    for (const Where& where : matches) candidates.push_back(where.game);
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  if (candidates.empty()) {
    verdict.sentence = "not in the DAT";
    return verdict;
  }
  uint32_t best = candidates.front();
  Score best_score;
  bool first = true;
  for (uint32_t game : candidates) {
    Score score;
    std::vector<bool> rom_matched(games_[game].roms.size(), false);
    for (size_t i = 0; i < files.size(); ++i) {
      if (!found_in(i, game)) continue;
      ++score.all;
      if (!has_tracks || files[i].track != 0) ++score.checked;
      for (const Where& where : found[i]) {
        if (where.game == game) rom_matched[where.rom] = true;
      }
    }
    score.roms_left =
        static_cast<size_t>(std::count(rom_matched.begin(), rom_matched.end(), false));
    if (first || score.BetterThan(best_score)) {
      best = game;
      best_score = score;
      first = false;
    }
  }

  const DatGame& game = games_[best];
  verdict.game = game.name;
  std::vector<std::string> problems;
  if (has_tracks) {
    std::map<unsigned, size_t> numbered;  // track number to rom
    for (size_t r = 0; r < game.roms.size(); ++r) {
      const unsigned number = TrackNumberOf(game.roms[r].name);
      if (number != 0) numbered.emplace(number, r);
    }
    if (numbered.empty()) {
      std::vector<size_t> tracks;
      for (size_t r = 0; r < game.roms.size(); ++r) {
        if (!EndsWith(game.roms[r].name, ".cue")) tracks.push_back(r);
      }
      if (tracks.size() == 1) numbered.emplace(1, tracks.front());
    }
    for (size_t i = 0; i < files.size(); ++i) {
      const ImageFile& file = files[i];
      if (file.track == 0) continue;
      auto rom = numbered.find(file.track);
      if (rom != numbered.end()) {
        if (!Matches(game.roms[rom->second], file.digests)) {
          problems.push_back(TrackName(file.track) + " differs from " +
                             Quoted(game.roms[rom->second].name));
        }
      } else if (!numbered.empty() || !found_in(i, best)) {
        problems.push_back(TrackName(file.track) + " is not in " + Quoted(game.name));
      }
    }
    for (const auto& [number, rom] : numbered) {
      const bool present = std::any_of(files.begin(), files.end(),
                                       [&](const ImageFile& file) { return file.track == number; });
      if (!present) {
        problems.push_back(TrackName(number) + " is missing (" + Quoted(game.roms[rom].name) + ")");
      }
    }
  } else {
    for (size_t i = 0; i < files.size(); ++i) {
      if (!found_in(i, best))
        problems.push_back(Quoted(files[i].name) + " is not in " + Quoted(game.name));
    }
  }

  if (problems.empty()) {
    verdict.kind = DatVerdict::Kind::kVerified;
    verdict.sentence = std::string("verified: every ") + (has_tracks ? "track" : "file") +
                       " matches " + Quoted(game.name);
    return verdict;
  }
  verdict.kind = DatVerdict::Kind::kDiffers;
  const size_t kMostSaid = 3;
  for (size_t i = 0; i < problems.size() && i < kMostSaid; ++i) {
    verdict.sentence += (i == 0 ? "" : "; ") + problems[i];
  }
  if (problems.size() > kMostSaid) {
    verdict.sentence += "; and " + DecimalText(problems.size() - kMostSaid) + " more";
  }
  return verdict;
}

std::string DatLine(const std::string& name, const Digests& digests) {
  std::string escaped;
  for (char c : name) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      // Kept as references: a reader would take them for spaces.
      case '\t':
        escaped += "&#9;";
        break;
      case '\n':
        escaped += "&#10;";
        break;
      case '\r':
        escaped += "&#13;";
        break;
      default:
        // Other control characters are not XML at all, even as references:
        // the replacement character stands for them.
        if (static_cast<unsigned char>(c) < 0x20) {
          escaped += "\xEF\xBF\xBD";
        } else {
          escaped += c;
        }
    }
  }
  return "<rom name=\"" + escaped + "\" size=\"" + DecimalText(digests.size) + "\" crc=\"" +
         digests.crc32 + "\" md5=\"" + digests.md5 + "\" sha1=\"" + digests.sha1 + "\"/>";
}
