#include "disc/clonecd_image.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <vector>

#include "common/text.h"

namespace {

// Far more than any disc needs: a session has its tracks and a handful of
// other points, and a disc at most 99 tracks.
const size_t kMostSections = 2000;
const size_t kMostEntries = 1000;
const int64_t kMostSessions = 99;
const int64_t kMostTracks = 99;
const int64_t kLargestNumber = int64_t{1} << 32;

const int64_t kFirstTrackPoint = 0xA0, kLastTrackPoint = 0xA1, kLeadOutPoint = 0xA2;
// Each later session's first track has this pregap, within the gap
// between sessions.
const int64_t kSessionPregap = 150;

// The keys that are read; every other key is skipped.
const char* const kDiscKeys[] = {"TocEntries", "Sessions", "DataTracksScrambled", "CATALOG"};
const char* const kEntryKeys[] = {"Session", "Point", "ADR",    "Control",
                                  "PMin",    "PSec",  "PFrame", "PLBA"};
const char* const kTrackKeys[] = {"MODE", "INDEX 0", "INDEX 1", "ISRC", "FLAGS"};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string Trimmed(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Upper case without blanks: "Index 1", "INDEX1" and "index  1" are one key.
std::string Folded(const std::string& text) {
  std::string folded;
  for (char c : text) {
    if (!IsBlank(c)) folded += c;
  }
  return UpperCase(folded);
}

std::string SignedText(int64_t value) {
  return value < 0 ? "-" + DecimalText(static_cast<uint64_t>(-value))
                   : DecimalText(static_cast<uint64_t>(value));
}

// A decimal number with an optional sign, or a hexadecimal one after "0x".
bool ParseInteger(const std::string& text, int64_t* value) {
  size_t at = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++at;
  int base = 10;
  if (text.size() - at > 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
    base = 16;
    at += 2;
  }
  if (at == text.size()) return false;
  int64_t result = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return false;
    result = result * base + digit;
    if (result > kLargestNumber) return false;
  }
  *value = negative ? -result : result;
  return true;
}

struct Field {
  std::string key;  // as first written
  std::string value;
  bool twice = false;  // given again with another value
};

struct Section {
  std::string name;  // as messages show it: "[Entry 3]"
  int line = 0;
  std::map<std::string, Field> fields;  // by folded key
};

struct CcdText {
  Section disc;
  std::map<int64_t, Section> entries;  // by N of [Entry N]
  std::map<int64_t, Section> tracks;   // by N of [TRACK N]
};

// The number after `word` in a folded section name such as "ENTRY12".
bool NumberedName(const std::string& name, const std::string& word, int64_t* number) {
  if (name.size() <= word.size() || name.size() > word.size() + 6 ||
      name.compare(0, word.size(), word) != 0) {
    return false;
  }
  *number = 0;
  for (size_t i = word.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    *number = *number * 10 + (name[i] - '0');
  }
  return true;
}

// Splits the text into the sections that are read and their known keys.
// Unknown sections ([CloneCD], [CDText], [Session N], a writer's own) and
// keys are skipped, and so are lines that are neither.
bool ParseText(const std::string& text, CcdText* ccd, std::string* problem) {
  if (text.size() > kLongestCcdText) {
    *problem = "its .ccd is larger than 1 MiB";
    return false;
  }
  size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  Section* section = nullptr;
  const char* const* keys = nullptr;
  size_t key_count = 0, sections = 0;
  for (int line = 1; at <= text.size(); ++line) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string content = Trimmed(text.substr(at, end - at));
    at = end + 1;
    if (content.empty()) continue;
    if (content[0] == '[') {
      if (++sections > kMostSections) {
        *problem = "its .ccd has more than " + DecimalText(kMostSections) + " sections";
        return false;
      }
      const size_t close = content.find(']');
      const std::string name =
          Folded(content.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      int64_t number = 0;
      section = nullptr;
      if (name == "DISC") {
        section = &ccd->disc;
        section->name = "[Disc]";
        keys = kDiscKeys, key_count = std::size(kDiscKeys);
      } else if (NumberedName(name, "ENTRY", &number)) {
        section = &ccd->entries[number];
        section->name = "[Entry " + DecimalText(static_cast<uint64_t>(number)) + "]";
        keys = kEntryKeys, key_count = std::size(kEntryKeys);
        if (ccd->entries.size() > kMostEntries) {
          *problem = "its .ccd has more than " + DecimalText(kMostEntries) + " [Entry] sections";
          return false;
        }
      } else if (NumberedName(name, "TRACK", &number)) {
        section = &ccd->tracks[number];
        section->name = "[TRACK " + DecimalText(static_cast<uint64_t>(number)) + "]";
        keys = kTrackKeys, key_count = std::size(kTrackKeys);
      }
      if (section != nullptr && section->line == 0) section->line = line;
      continue;
    }
    const size_t equals = content.find('=');
    if (section == nullptr || equals == std::string::npos) continue;
    const std::string written = Trimmed(content.substr(0, equals));
    const std::string key = Folded(written);
    bool known = false;
    for (size_t i = 0; i < key_count; ++i) known = known || key == Folded(keys[i]);
    if (!known) continue;
    const std::string value = Trimmed(content.substr(equals + 1));
    auto [field, added] = section->fields.emplace(key, Field{written, value});
    if (!added && field->second.value != value) field->second.twice = true;
  }
  return true;
}

enum class Got { kAbsent, kNumber, kBad };

// A track as the table of contents and its [TRACK] section give it.
struct TocTrack {
  int64_t number = 0;
  int64_t session = 0;
  int64_t address = 0;  // its index 1
  int line = 0;
  int data = -1;       // the entry's Control bit: 1 data, 0 audio, -1 not given
  int64_t mode = -1;   // [TRACK N] MODE: 0 audio, 1, 2, or -1 not given
  int64_t pregap = 0;  // its index 0 on the disc, by the INDEX lines
  int64_t end = 0;     // the next track's index 0, or the session's lead-out
  unsigned flags = 0;  // kFlag...: its entry's Control bits, and its FLAGS
  std::string isrc;
};

struct TocSession {
  int64_t first = -1, last = -1;  // points A0 and A1, when given
  int64_t lead_out = -1;          // point A2
  std::vector<size_t> tracks;     // into the disc's tracks, in their order
};

// Where the .img keeps each session: from which of its sectors on, and at
// which of the .img's sectors that one lies. A layout stores each session
// up to its lead-out, the next one right after it.
struct Layout {
  const char* kept = "";       // what of the gaps between sessions it keeps, for messages
  std::vector<int64_t> first;  // per session: the first sector the .img holds
  std::vector<int64_t> base;   // per session: where that sector lies in the .img
  int64_t sectors = 0;         // that the .img must hold
};

class CcdReader {
 public:
  CcdReader(const CcdText& ccd, const DiscFile& img, Disc* disc, std::string* problem)
      : ccd_(ccd), img_(img), disc_(disc), problem_(problem) {}

  ReadResult Read() {
    if (ReadDisc() && ReadEntries() && ReadTrackSections() && CheckTracks() && ChooseLayout() &&
        Fill()) {
      return ReadResult::kRead;
    }
    return result_;
  }

 private:
  bool Refuse(const std::string& problem) {
    *problem_ = problem;
    result_ = ReadResult::kRefused;
    return false;
  }

  Got Number(const Section& section, const char* key, int64_t* value) {
    const auto found = section.fields.find(Folded(key));
    if (found == section.fields.end()) return Got::kAbsent;
    const Field& field = found->second;
    if (field.twice) {
      Refuse("its .ccd gives " + Shown(field.key) + " twice in " + section.name);
      return Got::kBad;
    }
    if (!ParseInteger(field.value, value)) {
      Refuse("its .ccd gives " + Shown(field.key) + "=" + Shown(field.value) + " in " +
             section.name + ", which is no number");
      return Got::kBad;
    }
    return Got::kNumber;
  }

  // A text field, "" when absent; what the disc says of itself places no
  // byte, so a malformed one is passed over.
  static std::string Text(const Section& section, const char* key) {
    const auto found = section.fields.find(Folded(key));
    return found == section.fields.end() || found->second.twice ? "" : found->second.value;
  }

  // `length` letters and digits (digits alone when `digits`), or "".
  static std::string Code(const std::string& text, size_t length, bool digits) {
    if (text.size() != length) return "";
    for (char c : text) {
      const bool digit = c >= '0' && c <= '9';
      const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      if (!digit && (digits || !letter)) return "";
    }
    return UpperCase(text);
  }

  // FLAGS as a CUE sheet writes them ("DCP PRE"), or their bits as a number.
  static unsigned Flags(const std::string& text) {
    int64_t bits = 0;
    if (ParseInteger(text, &bits)) {
      return static_cast<unsigned>(bits) &
             (kFlagPreEmphasis | kFlagCopyPermitted | kFlagFourChannels);
    }
    unsigned flags = 0;
    for (const std::string& word : SplitWords(UpperCase(text))) {
      if (word == "DCP") flags |= kFlagCopyPermitted;
      if (word == "PRE") flags |= kFlagPreEmphasis;
      if (word == "4CH") flags |= kFlagFourChannels;
    }
    return flags;
  }

  static std::vector<std::string> SplitWords(const std::string& text) {
    std::vector<std::string> words(1);
    for (char c : text) {
      if (IsBlank(c) || c == ',') {
        if (!words.back().empty()) words.emplace_back();
      } else {
        words.back() += c;
      }
    }
    return words;
  }

  bool Required(const Section& section, const char* key, int64_t* value) {
    const Got got = Number(section, key, value);
    if (got == Got::kAbsent) {
      Refuse("its .ccd gives no " + std::string(key) + " in " + section.name);
    }
    return got == Got::kNumber;
  }

  bool ReadDisc() {
    SetCode(Code(Text(ccd_.disc, "CATALOG"), 13, true), disc_->catalog, sizeof disc_->catalog);
    disc_->audio_offset_unknown = true;
    int64_t scrambled = 0;
    const Got got = Number(ccd_.disc, "DataTracksScrambled", &scrambled);
    if (got == Got::kBad) return false;
    if (got == Got::kNumber && scrambled != 0) {
      return Refuse(
          "its .ccd says that its data tracks are stored scrambled (DataTracksScrambled=" +
          SignedText(scrambled) + "), which Morvenko cannot read");
    }
    int64_t entries = 0;
    switch (Number(ccd_.disc, "TocEntries", &entries)) {
      case Got::kBad:
        return false;
      case Got::kNumber:
        // Fewer sections than the count say that entries were lost.
        if (entries != static_cast<int64_t>(ccd_.entries.size())) {
          return Refuse("its .ccd gives TocEntries=" + SignedText(entries) + " but has " +
                        DecimalText(ccd_.entries.size()) + " [Entry] sections");
        }
        break;
      case Got::kAbsent:
        break;
    }
    return true;
  }

  // The address an entry gives its point: PLBA where given, else its
  // minute, second and frame, where minutes from 90 on stand for the
  // lead-in before LBA 0.
  bool Address(const Section& entry, int64_t* address) {
    switch (Number(entry, "PLBA", address)) {
      case Got::kNumber:
        return true;
      case Got::kBad:
        return false;
      case Got::kAbsent:
        break;
    }
    int64_t minute = 0, second = 0, frame = 0;
    if (Number(entry, "PMin", &minute) == Got::kAbsent) {
      return Refuse("its .ccd gives no PLBA in " + entry.name);
    }
    if (!Required(entry, "PMin", &minute) || !Required(entry, "PSec", &second) ||
        !Required(entry, "PFrame", &frame)) {
      return false;
    }
    if (minute < 0 || minute > 99 || second < 0 || second > 59 || frame < 0 ||
        frame >= kFramesPerSecond) {
      return Refuse("its .ccd gives a time that is no time in " + entry.name);
    }
    *address = (minute * 60 + second) * kFramesPerSecond + frame - 150;
    if (minute >= 90) *address -= 450000;
    return true;
  }

  // Point A0's or A1's track number: plain, or in BCD as the lead-in
  // itself holds it.
  static bool SameTrack(int64_t given, int64_t number) {
    return given == number ||
           (given >= 0 && given <= 0xFF && FromBcd(static_cast<unsigned char>(given)) == number);
  }

  bool ReadEntries() {
    std::map<int64_t, TocTrack> tracks;  // by number
    for (const auto& [index, entry] : ccd_.entries) {
      int64_t session = 0, point = 0, adr = 1, control = 0;
      if (!Required(entry, "Session", &session) || !Required(entry, "Point", &point) ||
          Number(entry, "ADR", &adr) == Got::kBad) {
        return false;
      }
      // Other ADRs carry multisession and recorder data, not tracks.
      if (adr != 1) continue;
      if (session < 1 || session > kMostSessions) {
        return Refuse("its .ccd gives session " + SignedText(session) + " in " + entry.name);
      }
      if (sessions_.size() < static_cast<size_t>(session)) {
        sessions_.resize(static_cast<size_t>(session));
      }
      TocSession& in = sessions_[static_cast<size_t>(session - 1)];
      const std::string in_session = " in session " + SignedText(session);
      int64_t value = 0;
      if (point == kFirstTrackPoint || point == kLastTrackPoint) {
        if (!Required(entry, "PMin", &value)) return false;
        int64_t& track = point == kFirstTrackPoint ? in.first : in.last;
        if (track >= 0) {
          return Refuse("its .ccd gives point " +
                        std::string(point == kFirstTrackPoint ? "A0" : "A1") + " twice" +
                        in_session);
        }
        track = value;
      } else if (point == kLeadOutPoint) {
        if (!Address(entry, &value)) return false;
        if (in.lead_out >= 0) return Refuse("its .ccd gives point A2 twice" + in_session);
        if (value <= 0) {
          return Refuse("its .ccd gives session " + SignedText(session) + " a lead-out at LBA " +
                        SignedText(value));
        }
        in.lead_out = value;
      } else if (point >= 1 && point <= kMostTracks) {
        TocTrack track;
        track.number = point;
        track.session = session;
        track.line = entry.line;
        if (!Address(entry, &track.address)) return false;
        switch (Number(entry, "Control", &control)) {
          case Got::kBad:
            return false;
          case Got::kNumber:
            track.data = (control & 0x04) != 0 ? 1 : 0;
            track.flags = static_cast<unsigned>(control) &
                          (kFlagPreEmphasis | kFlagCopyPermitted | kFlagFourChannels);
            break;
          case Got::kAbsent:
            break;
        }
        if (!tracks.emplace(point, track).second) {
          return Refuse("its .ccd gives " + TrackName(point) + " twice");
        }
      }
    }
    if (tracks.empty()) return Refuse("its .ccd gives no track");
    for (const auto& [number, track] : tracks) tracks_.push_back(track);
    return true;
  }

  bool ReadTrackSections() {
    for (const auto& [number, section] : ccd_.tracks) {
      TocTrack* track = nullptr;
      for (TocTrack& each : tracks_) {
        if (each.number == number) track = &each;
      }
      if (track == nullptr) {
        return Refuse("its .ccd has a " + section.name + " section but no TOC entry for " +
                      TrackName(number));
      }
      track->isrc = Code(Text(section, "ISRC"), 12, false);
      track->flags |= Flags(Text(section, "FLAGS"));
      const Got mode = Number(section, "MODE", &track->mode);
      if (mode == Got::kBad) return false;
      if (mode == Got::kNumber && (track->mode < 0 || track->mode > 2)) {
        return Refuse("its .ccd gives MODE=" + SignedText(track->mode) + " in " + section.name);
      }
      // The INDEX lines of a later session may count from its start, and
      // PLBA from the disc's: only their difference is used.
      int64_t index0 = 0, index1 = 0;
      const Got got0 = Number(section, "INDEX 0", &index0);
      const Got got1 = Number(section, "INDEX 1", &index1);
      if (got0 == Got::kBad || got1 == Got::kBad) return false;
      if (got0 == Got::kNumber && got1 == Got::kNumber) {
        if (index0 > index1) {
          return Refuse("its .ccd gives " + TrackName(number) + " an index 0 after its index 1");
        }
        track->pregap = index1 - index0;
      }
    }
    return true;
  }

  // Track numbers go up by one from session to session, every session
  // has tracks, and every track at least one sector.
  bool CheckTracks() {
    int64_t sessions = 0;
    const Got given = Number(ccd_.disc, "Sessions", &sessions);
    if (given == Got::kBad) return false;
    for (size_t i = 0; i < tracks_.size(); ++i) {
      TocTrack& track = tracks_[i];
      if (i > 0) {
        const TocTrack& before = tracks_[i - 1];
        if (track.number != before.number + 1) {
          return Refuse("its .ccd gives no TOC entry for " + TrackName(before.number + 1));
        }
        if (track.session < before.session) {
          return Refuse("its .ccd gives " + TrackName(track.number) + " in session " +
                        SignedText(track.session) + " but " + TrackName(before.number) +
                        " in session " + SignedText(before.session));
        }
      }
      if (track.address < 0) {
        return Refuse("its .ccd gives " + TrackName(track.number) + " a start before LBA 0 (" +
                      SignedText(track.address) + ")");
      }
      sessions_[static_cast<size_t>(track.session - 1)].tracks.push_back(i);
    }
    if (given == Got::kNumber && sessions != static_cast<int64_t>(sessions_.size())) {
      return Refuse("its .ccd gives Sessions=" + SignedText(sessions) +
                    " in [Disc] but its TOC entries name " + DecimalText(sessions_.size()) +
                    (sessions_.size() == 1 ? " session" : " sessions"));
    }
    for (size_t s = 0; s < sessions_.size(); ++s) {
      if (!CheckSession(static_cast<int64_t>(s + 1))) return false;
    }
    return true;
  }

  bool CheckSession(int64_t number) {
    const TocSession& session = sessions_[static_cast<size_t>(number - 1)];
    const std::string name = "session " + SignedText(number);
    if (session.tracks.empty()) return Refuse("its .ccd gives no track in " + name);
    if (session.lead_out < 0) return Refuse("its .ccd gives no lead-out (point A2) for " + name);
    const TocTrack& first = tracks_[session.tracks.front()];
    const TocTrack& last = tracks_[session.tracks.back()];
    // A lost entry at either end would hand its sectors to its neighbour.
    if ((session.first >= 0 && !SameTrack(session.first, first.number)) ||
        (session.last >= 0 && !SameTrack(session.last, last.number))) {
      const auto given = [](int64_t point, int64_t track) {
        return SignedText(point >= 0 ? point : track);
      };
      return Refuse("its .ccd gives " + name + " tracks " +
                    PaddedDecimal(static_cast<uint64_t>(first.number), 2) + " to " +
                    PaddedDecimal(static_cast<uint64_t>(last.number), 2) +
                    ", but its points A0 and A1 say " + given(session.first, first.number) +
                    " to " + given(session.last, last.number));
    }
    if (number > 1 && first.address < sessions_[static_cast<size_t>(number - 2)].lead_out) {
      return Refuse("its .ccd starts " + name + " at LBA " + SignedText(first.address) +
                    ", before the lead-out of the session before it");
    }
    for (size_t i = 0; i < session.tracks.size(); ++i) {
      TocTrack& track = tracks_[session.tracks[i]];
      const bool last_one = i + 1 == session.tracks.size();
      const TocTrack* next = last_one ? nullptr : &tracks_[session.tracks[i + 1]];
      const int64_t span = (last_one ? session.lead_out : next->address) - track.address;
      if (span <= 0) {
        return Refuse("its .ccd gives " + TrackName(track.number) + " a length of " +
                      SignedText(span) + " sectors");
      }
      if (!last_one && next->pregap >= span) {
        return Refuse("its .ccd gives " + TrackName(next->number) + " a pregap of " +
                      SignedText(next->pregap) + " sectors, which reaches into " +
                      TrackName(track.number));
      }
      track.end = track.address + span - (last_one ? 0 : next->pregap);
    }
    return true;
  }

  static Layout MakeLayout(const char* kept, std::vector<int64_t> first,
                           const std::vector<TocSession>& sessions) {
    Layout layout{kept, std::move(first), {}, 0};
    for (size_t s = 0; s < sessions.size(); ++s) {
      layout.base.push_back(layout.sectors);
      layout.sectors += sessions[s].lead_out - layout.first[s];
    }
    return layout;
  }

  // The .img's sector that holds `address` of the track's session.
  int64_t Position(const Layout& layout, const TocTrack& track, int64_t address) const {
    const size_t s = static_cast<size_t>(track.session - 1);
    return layout.base[s] + address - layout.first[s];
  }

  // The header of a sector of the .img, when the .img holds a whole one
  // there. False only when the .img could not be read.
  bool ReadHeader(int64_t sector, unsigned char (&header)[kSectorHeaderSize], bool* whole) {
    *whole = false;
    if (sector < 0 || img_.size / kRawSectorSize <= static_cast<uint64_t>(sector)) return true;
    size_t delivered = 0;
    if (!img_.bytes->ReadAt(static_cast<uint64_t>(sector) * kRawSectorSize, header, sizeof header,
                            &delivered)) {
      result_ = ReadResult::kReadFailed;
      return false;
    }
    *whole = delivered == sizeof header;
    return true;
  }

  // Whether the track's first sector lies where the layout puts it, by the
  // address in its header.
  bool HeaderShows(const Layout& layout, const TocTrack& track, bool* shows) {
    unsigned char header[kSectorHeaderSize];
    bool whole = false;
    if (!ReadHeader(Position(layout, track, track.address), header, &whole)) return false;
    int64_t address = 0;
    int mode = 0;
    *shows = whole && RawSectorAddress(header, &address, &mode) && (mode == 1 || mode == 2) &&
             address == track.address;
    return true;
  }

  // The .img of one session holds the disc from LBA 0. Whether that of
  // several holds the gaps between sessions, or each later session from
  // its first track's pregap or from its index 1, is not settled: these
  // are the layouts to choose from.
  std::vector<Layout> Layouts() const {
    std::vector<int64_t> whole{0}, from_pregap{0}, from_index1{0};
    bool pregaps_fit = true;
    for (size_t s = 1; s < sessions_.size(); ++s) {
      const int64_t start = tracks_[sessions_[s].tracks.front()].address;
      whole.push_back(sessions_[s - 1].lead_out);
      from_pregap.push_back(start - kSessionPregap);
      from_index1.push_back(start);
      pregaps_fit = pregaps_fit && start - kSessionPregap >= sessions_[s - 1].lead_out;
    }
    std::vector<Layout> layouts{MakeLayout("with the gaps between them", whole, sessions_)};
    if (pregaps_fit && from_pregap != whole) {
      layouts.push_back(MakeLayout("with only each first track's pregap", from_pregap, sessions_));
    }
    if (from_index1 != whole) {
      layouts.push_back(MakeLayout("without the gaps", from_index1, sessions_));
    }
    return layouts;
  }

  // The size of the .img and the header of the first data track of a
  // later session decide; where they disagree, the header.
  bool ChooseLayout() {
    const std::vector<Layout> layouts = Layouts();
    const size_t count = sessions_.size();
    const TocTrack* witness = nullptr;
    for (const TocTrack& track : tracks_) {
      if (witness == nullptr && track.session > 1 && (track.data == 1 || track.mode > 0)) {
        witness = &track;
      }
    }
    const size_t none = layouts.size();
    size_t by_header = none, by_size = none;
    for (size_t i = 0; i < layouts.size(); ++i) {
      const bool fits = static_cast<uint64_t>(layouts[i].sectors) * kRawSectorSize == img_.size;
      if (fits && by_size == none) by_size = i;
      bool shows = false;
      if (witness != nullptr && !HeaderShows(layouts[i], *witness, &shows)) return false;
      if (shows && (by_header == none || fits)) by_header = i;
    }
    if (count == 1) {
      layout_ = layouts.front();
    } else if (by_header != none) {
      layout_ = layouts[by_header];
      if (by_size != none && by_size != by_header) {
        disc_->warnings.push_back("its .img's size fits its sessions " +
                                  std::string(layouts[by_size].kept) + ", but the header of " +
                                  TrackName(witness->number) + "'s first sector shows them " +
                                  layout_.kept + "; the header is taken");
      }
    } else if (by_size != none) {
      layout_ = layouts[by_size];
    } else {
      std::string needs;
      for (size_t i = 0; i < layouts.size(); ++i) {
        if (i > 0) needs += i + 1 == layouts.size() ? " or " : ", ";
        needs += DecimalText(static_cast<uint64_t>(layouts[i].sectors)) + " " + layouts[i].kept;
      }
      Refuse("its .img holds " + DecimalText(img_.size / kRawSectorSize) +
             " sectors, but its sessions need " + needs);
      return false;
    }
    const uint64_t expected = static_cast<uint64_t>(layout_.sectors) * kRawSectorSize;
    if (img_.size > expected) {
      disc_->warnings.push_back("its .img holds " + DecimalText(img_.size - expected) +
                                " bytes after the disc's last sector, which are left out");
    }
    return true;
  }

  // The track's mode by its first sector, checked against the .ccd.
  bool DecideMode(const TocTrack& track, const unsigned char* header, TrackMode* mode) {
    const int sector_mode = std::memcmp(header, kSyncPattern, sizeof kSyncPattern) == 0 &&
                                    (header[15] == 1 || header[15] == 2)
                                ? header[15]
                                : 0;
    const std::string name = TrackName(track.number);
    if (sector_mode != 0) {
      *mode = sector_mode == 1 ? TrackMode::kMode1_2352 : TrackMode::kMode2_2352;
      const std::string sectors =
          name + " holds Mode " + DecimalText(static_cast<uint64_t>(sector_mode)) + " sectors";
      if (track.mode == 0 || (track.mode < 0 && track.data == 0)) {
        disc_->warnings.push_back(sectors +
                                  ", though its .ccd gives it as audio; it is taken as data");
      } else if (track.mode > 0 && track.mode != sector_mode) {
        disc_->warnings.push_back(sectors + ", not Mode " + SignedText(track.mode) +
                                  " as its .ccd gives; the sectors are taken");
      }
      return true;
    }
    if (track.mode > 0 || (track.mode < 0 && track.data == 1)) {
      return Refuse("its .ccd gives " + name + " as data, but its first sector is no data sector");
    }
    *mode = TrackMode::kAudio;
    if (track.data == 1) {
      disc_->warnings.push_back(name +
                                " is audio by its [TRACK] MODE and its sectors, though its .ccd's "
                                "TOC entry gives it as data");
    }
    return true;
  }

  // Every track must lie within the .img before any is read.
  bool Fill() {
    const uint64_t held = img_.size / kRawSectorSize;
    for (const TocTrack& track : tracks_) {
      const auto position = static_cast<uint64_t>(Position(layout_, track, track.address));
      const auto sectors = static_cast<uint64_t>(track.end - track.address);
      const uint64_t available = held > position ? held - position : 0;
      if (sectors > available) {
        const uint64_t missing = sectors - available;
        return Refuse("its .ccd gives " + TrackName(track.number) + " " + DecimalText(missing) +
                      (missing == 1 ? " sector" : " sectors") + " more than the .img holds");
      }
    }
    for (size_t i = 0; i < tracks_.size(); ++i) {
      const TocTrack& track = tracks_[i];
      const size_t s = static_cast<size_t>(track.session - 1);
      const int64_t position = Position(layout_, track, track.address);
      unsigned char header[kSectorHeaderSize] = {};
      bool whole = false;
      DiscTrack out;
      if (!ReadHeader(position, header, &whole) || !DecideMode(track, header, &out.mode)) {
        return false;
      }
      out.number = static_cast<int>(track.number);
      out.session = static_cast<int>(track.session);
      out.address = track.address;
      out.sectors = static_cast<uint64_t>(track.end - track.address);
      // A session's first track may have its pregap on the disc but not in
      // the .img.
      out.pregap =
          static_cast<uint64_t>(i == sessions_[s].tracks.front()
                                    ? std::min(track.pregap, track.address - layout_.first[s])
                                    : track.pregap);
      out.file = 0;
      out.offset = static_cast<uint64_t>(position) * kRawSectorSize;
      out.line = track.line;
      SetCode(track.isrc, out.isrc, sizeof out.isrc);
      out.flags = track.flags;
      disc_->tracks.push_back(out);
    }
    return true;
  }

  const CcdText& ccd_;
  const DiscFile& img_;
  Disc* disc_;
  std::string* problem_;
  ReadResult result_ = ReadResult::kRefused;
  std::vector<TocTrack> tracks_;      // in the order of their numbers
  std::vector<TocSession> sessions_;  // by number from 1
  Layout layout_;
};

}  // namespace

ReadResult ReadCloneCdImage(const std::string& ccd_text, const DiscFile& img, Disc* disc,
                            std::string* problem) {
  *disc = Disc();
  CcdText ccd;
  if (!ParseText(ccd_text, &ccd, problem)) return ReadResult::kRefused;
  const ReadResult result = CcdReader(ccd, img, disc, problem).Read();
  if (result != ReadResult::kRead) *disc = Disc();
  return result;
}
