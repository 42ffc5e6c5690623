/*
 * Turns a CUE sheet's text into files and tracks, and then places those tracks on a disc.
 * ParseCueSheet splits the text into lines and refuses it if its first words look like a cdrdao
 * TOC. It then feeds each trimmed line to Parser, which dispatches on the command word and keeps
 * the line number, the last track number and the current session as state; Finish checks the whole
 * sheet once every line is in. A fatal error stops parsing and fills CueMessage, while a malformed
 * CATALOG, ISRC, FLAGS or REM SESSION only adds a warning. CueDisc then works out each track's
 * byte offset, sector count and disc address from the parsed sheet and the files' sizes.
 */
#include "disc/cue_sheet.h"

#include "common/text.h"

namespace {

// Only space and tab count as blanks; Trim strips the '\r' of CRLF line ends separately.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// An all-blank line gives an empty string, which Words turns into no words.
std::string Trim(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && (IsBlank(text[begin]) || text[begin] == '\r')) ++begin;
  while (end > begin && (IsBlank(text[end - 1]) || text[end - 1] == '\r')) --end;
  return text.substr(begin, end - begin);
}

// The words of a line; a quoted word may hold blanks.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) break;
    std::string word;
    if (line[i] == '"') {
      // An unclosed quote runs to the end of the line; i then passes size(), which ends the outer
      // loop. For example, FILE "a b.bin" BINARY gives the words FILE, a b.bin and BINARY.
      size_t close = line.find('"', i + 1);
      if (close == std::string::npos) close = line.size();
      word = line.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      while (i < line.size() && !IsBlank(line[i])) word += line[i++];
    }
    words.push_back(word);
  }
  return words;
}

// The first words of a cdrdao TOC file, which some rips name .cue.
bool LooksLikeToc(const std::vector<std::string>& first_words) {
  static const char* const kTocWords[] = {"CD_DA",    "CD_ROM",    "CD_ROM_XA", "CD_I",
                                          "DATAFILE", "AUDIOFILE", "SILENCE",   "CD_TEXT"};
  for (const std::string& word : first_words) {
    if (word.rfind("//", 0) == 0) return true;
    for (const char* toc : kTocWords) {
      if (UpperCase(word) == toc) return true;
    }
  }
  return false;
}

// Gets lines in order. last_track_ makes track numbers rise across all files, and session_ is
// given to each new track.
class Parser {
 public:
  Parser(CueSheet* sheet, CueMessage* error) : sheet_(sheet), error_(error) {}

  // Returns false only on a fatal error, which is already in error_. REM SESSION is matched before
  // the plain REM that is ignored, and an unknown command only warns.
  bool Line(int number, const std::string& text) {
    line_ = number;
    std::vector<std::string> words = Words(text);
    if (words.empty()) return true;
    std::string command = UpperCase(words[0]);
    if (command == "FILE") return File(text, words);
    if (command == "TRACK") return Track(words);
    if (command == "INDEX") return Index(words);
    if (command == "PREGAP" || command == "POSTGAP") return Gap(words);
    if (command == "REM" && words.size() >= 2 && UpperCase(words[1]) == "SESSION") {
      return Session(words);
    }
    if (command == "CATALOG") return Catalog(words);
    if (command == "ISRC") return Isrc(words);
    if (command == "FLAGS") return Flags(words);
    static const char* const kIgnored[] = {"REM", "TITLE", "PERFORMER", "SONGWRITER", "CDTEXTFILE"};
    for (const char* ignored : kIgnored) {
      if (command == ignored) return true;
    }
    sheet_->warnings.push_back({line_, "unknown command '" + words[0] + "' ignored"});
    return true;
  }

  bool Finish() {
    line_ = 0;
    if (sheet_->files.empty()) return Fail("no FILE entry");
    for (const CueFile& file : sheet_->files) {
      if (file.tracks.empty()) {
        line_ = file.line;
        return Fail("FILE '" + file.name + "' has no TRACK");
      }
      for (const CueTrack& track : file.tracks) {
        if (track.index1 < 0) {
          line_ = track.line;
          return Fail("track " + DecimalText(static_cast<uint64_t>(track.number)) +
                      " has no INDEX 01");
        }
      }
    }
    return true;
  }

 private:
  // Records the current line with the message and returns false, so callers can write return
  // Fail(...).
  bool Fail(const std::string& message) {
    error_->line = line_;
    error_->message = message;
    return false;
  }

  bool File(const std::string& text, const std::vector<std::string>& words) {
    if (words.size() < 3) return Fail("FILE needs a name and a type");
    CueFile file;
    file.line = line_;
    // The type is the last word. MOTOROLA means raw bytes with big-endian samples and BINARY means
    // raw bytes; any other type is kept but not raw, so CueDisc leaves its tracks unread.
    file.type = words.back();
    file.big_endian = UpperCase(file.type) == "MOTOROLA";
    file.raw = file.big_endian || UpperCase(file.type) == "BINARY";
    // A bare name may hold blanks: it is everything between FILE and the type.
    std::string rest = Trim(text);
    // Drops the 4 letters of FILE and the type from the trimmed line. For example, FILE my
    // disc.bin BINARY leaves "my disc.bin".
    rest = Trim(rest.substr(4, rest.size() - 4 - words.back().size()));
    // Quotes are stripped only when the name both starts and ends with one.
    file.name = rest.size() >= 2 && rest.front() == '"' && rest.back() == '"'
                    ? rest.substr(1, rest.size() - 2)
                    : rest;
    if (file.name.empty()) return Fail("FILE needs a name");
    // The system would cut the name at the NUL and read another file.
    if (file.name.find('\0') != std::string::npos) return Fail("the FILE name holds a NUL byte");
    sheet_->files.push_back(file);
    return true;
  }

  bool Track(const std::vector<std::string>& words) {
    if (sheet_->files.empty()) return Fail("TRACK before any FILE");
    if (words.size() != 3) return Fail("TRACK needs a number and a mode");
    CueTrack track;
    track.line = line_;
    if (!Number(words[1], &track.number) || track.number < 1 || track.number > 99) {
      return Fail("bad track number '" + words[1] + "'");
    }
    // Numbers must rise strictly across files too: TRACK 02 after TRACK 03 fails.
    if (track.number <= last_track_) return Fail("track numbers must go up");
    if (!ParseTrackMode(words[2], &track.mode)) {
      return Fail("unknown track mode '" + words[2] + "'");
    }
    last_track_ = track.number;
    track.session = session_;
    sheet_->files.back().tracks.push_back(track);
    return true;
  }

  bool Index(const std::vector<std::string>& words) {
    if (sheet_->files.empty() || sheet_->files.back().tracks.empty()) {
      return Fail("INDEX outside a TRACK");
    }
    int number = 0;
    uint64_t frames = 0;
    // Number takes up to three digits, so 100 to 999 must be refused here; index numbers 2 to 99
    // are checked but not stored.
    if (words.size() != 3 || !Number(words[1], &number) || number > 99) {
      return Fail("INDEX needs a number and a time mm:ss:ff");
    }
    if (!ParseMsf(words[2], &frames)) return Fail("bad time '" + words[2] + "'");
    CueFile& file = sheet_->files.back();
    CueTrack& track = file.tracks.back();
    auto at = static_cast<int64_t>(frames);
    if (number == 0) {
      // A negative index0 or index1 means that index has not been seen yet.
      if (track.index0 >= 0 || track.index1 >= 0) return Fail("INDEX 00 must come first");
      track.index0 = at;
    } else if (number == 1) {
      if (track.index1 >= 0) return Fail("a second INDEX 01");
      if (at < track.index0) return Fail("INDEX 01 before INDEX 00");
      track.index1 = at;
    }
    // For a second or later track in a file, an INDEX 00 or 01 may not come before the previous
    // track's INDEX 01. For example, a previous 00:10:00 (750 frames) and a current 00:09:00 (675)
    // fails.
    if (file.tracks.size() >= 2 && number <= 1) {
      const CueTrack& previous = file.tracks[file.tracks.size() - 2];
      if (at < previous.index1) return Fail("track starts before the track before it");
    }
    return true;
  }

  bool Gap(const std::vector<std::string>& words) {
    uint64_t frames;
    if (sheet_->files.empty() || sheet_->files.back().tracks.empty()) {
      return Fail(words[0] + " outside a TRACK");
    }
    if (words.size() != 2 || !ParseMsf(words[1], &frames)) {
      return Fail(words[0] + " needs a time mm:ss:ff");
    }
    CueTrack& track = sheet_->files.back().tracks.back();
    (UpperCase(words[0]) == "PREGAP" ? track.pregap : track.postgap) = static_cast<int64_t>(frames);
    return true;
  }

  // Sessions go up from 1; the tracks that follow are in the one named.
  bool Session(const std::vector<std::string>& words) {
    // The same number again is accepted; only a lower one is refused.
    int number = 0;
    if (words.size() != 3 || !Number(words[2], &number) || number < 1 || number > 99 ||
        number < session_) {
      sheet_->warnings.push_back({line_,
                                  "REM SESSION needs a number that goes up from 01; "
                                  "line ignored"});
      return true;
    }
    session_ = number;
    return true;
  }

  // What the disc and its tracks say of themselves is not needed to place
  // a byte: a malformed line is a warning, and ignored.
  bool Ignored(const std::string& why) {
    sheet_->warnings.push_back({line_, why + "; line ignored"});
    return true;
  }

  // True only if the length is exact and every character passes the test.
  static bool AllOf(const std::string& text, size_t length, bool (*allowed)(char)) {
    if (text.size() != length) return false;
    for (char c : text) {
      if (!allowed(c)) return false;
    }
    return true;
  }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static bool IsDigitOrLetter(char c) {
    return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  }

  bool Catalog(const std::vector<std::string>& words) {
    if (words.size() != 2 || !AllOf(words[1], 13, IsDigit)) {
      return Ignored("CATALOG needs 13 digits");
    }
    sheet_->catalog = words[1];
    return true;
  }

  // The last track of the last file, or null before any TRACK.
  CueTrack* CurrentTrack() {
    return sheet_->files.empty() || sheet_->files.back().tracks.empty()
               ? nullptr
               : &sheet_->files.back().tracks.back();
  }

  bool Isrc(const std::vector<std::string>& words) {
    CueTrack* track = CurrentTrack();
    if (track == nullptr) return Ignored("ISRC outside a TRACK");
    if (words.size() != 2 || !AllOf(words[1], 12, IsDigitOrLetter)) {
      return Ignored("ISRC needs 12 letters and digits");
    }
    // Stored in upper case; letters of either case pass the check.
    track->isrc = UpperCase(words[1]);
    return true;
  }

  // SCMS (the serial copy management of a recorder) is no flag of the disc.
  bool Flags(const std::vector<std::string>& words) {
    CueTrack* track = CurrentTrack();
    if (track == nullptr) return Ignored("FLAGS outside a TRACK");
    unsigned flags = 0;
    // An unknown flag drops the whole line and keeps the track's earlier flags. A valid line
    // replaces them rather than adding to them, and FLAGS with no words clears them.
    for (size_t i = 1; i < words.size(); ++i) {
      const std::string flag = UpperCase(words[i]);
      if (flag == "DCP") {
        flags |= kFlagCopyPermitted;
      } else if (flag == "PRE") {
        flags |= kFlagPreEmphasis;
      } else if (flag == "4CH") {
        flags |= kFlagFourChannels;
      } else if (flag != "SCMS") {
        return Ignored("unknown flag '" + words[i] + "'");
      }
    }
    track->flags = flags;
    return true;
  }

  // Leading zeros are allowed, so "01" gives 1; at most 999 fits. On failure *value may already
  // hold some digits.
  static bool Number(const std::string& text, int* value) {
    if (text.empty() || text.size() > 3) return false;
    *value = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return false;
      *value = *value * 10 + (c - '0');
    }
    return true;
  }

  CueSheet* sheet_;
  CueMessage* error_;
  int line_ = 0;
  int last_track_ = 0;
  int session_ = 1;
};

}  // namespace

bool ParseCueSheet(const std::string& text, CueSheet* sheet, CueMessage* error) {
  *sheet = CueSheet();
  size_t start = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  std::vector<std::string> lines;
  std::vector<std::string> first_words;
  // The <= makes the text after the last newline a line of its own, even when it is empty.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    std::vector<std::string> words = Words(Trim(lines.back()));
    if (!words.empty()) first_words.push_back(words[0]);
    start = end + 1;
  }
  if (LooksLikeToc(first_words)) {
    error->line = 0;
    error->message = "this is a cdrdao TOC file, not a CUE sheet";
    return false;
  }
  Parser parser(sheet, error);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!parser.Line(static_cast<int>(i + 1), Trim(lines[i]))) return false;
  }
  return parser.Finish();
}

// Any NUL byte means binary. Other control bytes except tab, CR and LF count, and so does DEL. For
// example, 100 bytes with 10 control bytes pass and with 11 fail, while an empty head passes.
bool LooksLikeText(const std::string& head) {
  size_t control = 0;
  for (char c : head) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) return false;
    if ((byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') || byte == 0x7F) ++control;
  }
  return control * 10 <= head.size();  // a stray control byte or two are text still
}

// Sheet files are paired with files by index, stopping at the shorter list. The first failure
// refuses the image with the reason in problem.
ReadResult CueDisc(const CueSheet& sheet, const std::vector<DiscFile>& files, Disc* disc,
                   ImageNote* problem) {
  *disc = Disc();
  SetCode(sheet.catalog, disc->catalog, sizeof disc->catalog);
  int64_t end = 0;  // the disc address after the track before
  const CueTrack* before = nullptr;
  for (size_t f = 0; f < sheet.files.size() && f < files.size(); ++f) {
    const CueFile& entry = sheet.files[f];
    const uint64_t file_size = files[f].size;
    const bool read = entry.raw && files[f].bytes != nullptr;
    // Byte offset of each track's first index: sectors before it have the
    // sizes of the tracks they belong to.
    std::vector<uint64_t> starts;
    uint64_t start = 0;
    int64_t start_frame = 0;
    // Seeded with the first track's size, so the first start is always 0. For example, a first
    // track of 2352-byte sectors and a second track whose FirstIndex is frame 1000 give a second
    // start of 2,352,000.
    uint32_t size = FormatOf(entry.tracks[0].mode).size;
    for (const CueTrack& track : entry.tracks) {
      start += static_cast<uint64_t>(track.FirstIndex() - start_frame) * size;
      start_frame = track.FirstIndex();
      size = FormatOf(track.mode).size;
      starts.push_back(start);
    }
    for (size_t t = 0; t < entry.tracks.size(); ++t) {
      const CueTrack& track = entry.tracks[t];
      const uint32_t sector = FormatOf(track.mode).size;
      DiscTrack placed;
      placed.number = track.number;
      placed.session = track.session;
      placed.mode = track.mode;
      placed.line = track.line;
      SetCode(track.isrc, placed.isrc, sizeof placed.isrc);
      placed.flags = track.flags;
      // Frames from FirstIndex to INDEX 01 stay in the file but are skipped. For example, 150
      // frames of 2352 bytes put the offset 352,800 bytes after the track's start.
      placed.pregap = static_cast<uint64_t>(track.index1 - track.FirstIndex());
      if (read) {
        const uint64_t offset = starts[t] + placed.pregap * sector;
        const bool last = t + 1 == entry.tracks.size();
        const uint64_t track_end = last ? file_size : starts[t + 1];
        // The missing sectors are rounded up. For example, 10,000 bytes needed from a 5,000-byte
        // file with 2352-byte sectors lack 3 sectors.
        if (track_end > file_size || offset > file_size) {
          const uint64_t needed = track_end > offset ? track_end : offset;
          *problem = {
              Shown(entry.name) + " is shorter than the sheet says: " + TrackName(track.number) +
                  " lacks " + DecimalText((needed - file_size + sector - 1) / sector) + " sectors",
              entry.line};
          return ReadResult::kRefused;
        }
        // A track must hold at least one whole sector after its INDEX 01.
        if (track_end < offset + sector) {
          *problem = {TrackName(track.number) + " has no sectors in " + Shown(entry.name),
                      track.line};
          return ReadResult::kRefused;
        }
        // Only the last track can end in a partial sector; the division below drops those bytes.
        if (last && (track_end - offset) % sector != 0) {
          disc->warnings.push_back({Shown(entry.name) + " ends in a part of a sector; its last " +
                                        DecimalText((track_end - offset) % sector) +
                                        " bytes are left out",
                                    entry.line});
        }
        placed.file = static_cast<int>(f);
        placed.offset = offset;
        placed.sectors = (track_end - offset) / sector;
        // MOTOROLA is the byte order of audio samples; data has but one.
        placed.swap_samples = entry.big_endian && FormatOf(track.mode).audio;
      } else {
        // Reached when the type is not raw or the file's bytes are not set; the track is kept with
        // no file and no pregap.
        disc->warnings.push_back({TrackName(track.number) + " is in '" + Shown(entry.name) + "' (" +
                                      Shown(entry.type) + "): left as it is",
                                  track.line});
        placed.file = kNoFile;
        placed.pregap = 0;
      }
      // The first track sits at address 0. A new session starts SessionGap after the previous
      // track's end and postgap, and its own gaps are not added. Within a session, the PREGAP
      // frames absent from the file and the file pregap both come first.
      if (before == nullptr) {
        placed.address = 0;
      } else if (track.session != before->session) {
        placed.address = end + before->postgap + SessionGap(before->session);
      } else {
        placed.address = end + before->postgap + track.pregap + static_cast<int64_t>(placed.pregap);
      }
      // Taken from the placed track's end(), which the next track's address builds on.
      end = placed.end();
      before = &track;
      disc->tracks.push_back(placed);
    }
  }
  return ReadResult::kRead;
}
