#include "convert/image_readers.h"

#include "convert/chd_reading.h"
#include "convert/nrg_reading.h"

#include "common/encoding.h"
#include "common/path.h"
#include "common/text.h"
#include "disc/alcohol_image.h"
#include "disc/bin_layout.h"
#include "disc/clonecd_image.h"
#include "disc/cue_sheet.h"
#include "disc/discjuggler_image.h"
#include "disc/ecm_source.h"
#include "platform/text_encoding.h"

namespace {

// CUE sheets are small; a larger file is surely something else. How many
// lines not understood are worth saying one by one.
const uint64_t kLargestCueSheet = 16 * 1048576;
const size_t kTextProbe = 4096;
const size_t kMostLineWarnings = 10;

ReadResult Refuse(const std::string& text, ImageNote* problem, int line = 0) {
  *problem = {text, line};
  return ReadResult::kRefused;
}

// The whole of a small file, up to `largest` bytes. It is read to its end
// rather than to the size the system gives, which is 0 or a page for some
// files.
ReadResult ReadSmallFile(const ImageAtHand& image, uint64_t largest, const std::string& kind,
                         std::string* text, ImageNote* problem) {
  std::string block(65536, '\0');
  text->clear();
  for (;;) {
    size_t delivered = 0;
    if (!image.file.bytes->ReadAt(text->size(), &block[0], block.size(), &delivered)) {
      return ReadResult::kReadFailed;
    }
    if (delivered == 0) return ReadResult::kRead;
    text->append(block, 0, delivered);
    if (text->size() > largest) {
      return Refuse(Shown(image.path) + " is larger than " + DecimalText(largest / 1048576) +
                        " MiB, too large for " + kind,
                    problem, ImageNote::kOwnSubject);
    }
  }
}

class CueSheetReading : public ImageReading {
 public:
  ReadResult NamedFiles(const ImageAtHand& image, std::vector<NamedFile>* files,
                        std::vector<ImageNote>* said, ImageNote* problem) override {
    std::string text;
    const ReadResult read = ReadSmallFile(image, kLargestCueSheet, "a CUE sheet", &text, problem);
    if (read != ReadResult::kRead) return read;
    // A disc image given in its sheet's place would give a warning for every
    // line of its bytes.
    if (!LooksLikeText(text.substr(0, kTextProbe))) {
      return Refuse(Shown(image.path) +
                        " is binary data, not a CUE sheet; a BIN image given as .bin converts "
                        "without one",
                    problem, ImageNote::kOwnSubject);
    }
    // Rippers wrote sheets in UTF-8 or in the code page of older Windows
    // programs; names are looked up, and said, in the program's own text.
    const TextEncoding encoding = EncodingOf(text);
    text = ProgramText(WithoutByteOrderMark(text), encoding);
    CueMessage error;
    const bool parsed = ParseCueSheet(text, &sheet_, &error);
    // The warnings up to an error may tell why it came, as a misspelt TRACK;
    // a text that is no sheet at all would give one for every line.
    for (size_t i = 0; i < sheet_.warnings.size() && i < kMostLineWarnings; ++i) {
      // The messages may quote the sheet's own words.
      said->push_back({Shown(sheet_.warnings[i].message), sheet_.warnings[i].line});
    }
    if (sheet_.warnings.size() > kMostLineWarnings) {
      said->push_back(std::string("and ") +
                      DecimalText(sheet_.warnings.size() - kMostLineWarnings) +
                      " more lines not understood");
    }
    if (!parsed) return Refuse(Shown(error.message), problem, error.line);
    bool convertible = false;
    for (const CueFile& entry : sheet_.files) convertible = convertible || entry.raw;
    if (!convertible) {
      return Refuse(
          "none of its tracks is in a BINARY or MOTOROLA file; there is nothing to convert",
          problem);
    }
    for (const CueFile& entry : sheet_.files) {
      NamedFile named;
      named.written = entry.name;
      named.line = entry.line;
      named.role = entry.raw ? NamedFile::Role::kTracks : NamedFile::Role::kHeldOpen;
      named.other_reading = OtherReading(entry.name, encoding);
      named.missing_text = "cannot find " + Shown(entry.name);
      named.self_text = "FILE names the CUE sheet itself";
      files->push_back(named);
    }
    return ReadResult::kRead;
  }

  ReadResult Read(const ImageAtHand&, const std::vector<DiscFile>& files, Disc* disc,
                  ImageNote* problem) override {
    return CueDisc(sheet_, files, disc, problem);
  }

 private:
  CueSheet sheet_;
};

// A data file named by the image's own name: "disc.img" for disc.ccd.
NamedFile DataFileBeside(const std::string& image_path, const std::string& extension) {
  NamedFile named;
  named.written = ReplaceExtension(ImageName(image_path), extension);
  named.derived = true;
  named.missing_text = "its data file " + Shown(named.written) + " is not beside it";
  named.self_text = Shown(named.written) + " is the descriptor itself";
  return named;
}

ReadResult WithProblem(ReadResult result, const std::string& text, ImageNote* problem) {
  if (result == ReadResult::kRefused) *problem = ImageNote(text);
  return result;
}

class CloneCdReading : public ImageReading {
 public:
  ReadResult NamedFiles(const ImageAtHand& image, std::vector<NamedFile>* files,
                        std::vector<ImageNote>*, ImageNote* problem) override {
    const ReadResult read =
        ReadSmallFile(image, kLongestCcdText, "a CloneCD descriptor", &ccd_, problem);
    if (read == ReadResult::kRead) files->push_back(DataFileBeside(image.path, ".img"));
    return read;
  }

  ReadResult Read(const ImageAtHand&, const std::vector<DiscFile>& files, Disc* disc,
                  ImageNote* problem) override {
    std::string text;
    return WithProblem(ReadCloneCdImage(ccd_, files[0], disc, &text), text, problem);
  }

 private:
  std::string ccd_;
};

class AlcoholReading : public ImageReading {
 public:
  ReadResult NamedFiles(const ImageAtHand& image, std::vector<NamedFile>* files,
                        std::vector<ImageNote>*, ImageNote* problem) override {
    std::string text;
    const ReadResult read =
        ReadAlcoholDescriptor(*image.file.bytes, image.file.size, &descriptor_, &text);
    if (read != ReadResult::kRead) return WithProblem(read, text, problem);
    for (const std::string& written : descriptor_.file_names) {
      NamedFile named;
      named.written = AlcoholDataFileName(written, ImageName(image.path));
      named.derived = written.rfind("*.", 0) == 0;
      named.missing_text = "its data file " + Shown(named.written) + " is not beside it";
      named.self_text = Shown(named.written) + " is the descriptor itself";
      files->push_back(named);
    }
    return ReadResult::kRead;
  }

  ReadResult Read(const ImageAtHand&, const std::vector<DiscFile>& files, Disc* disc,
                  ImageNote* problem) override {
    std::string text;
    return WithProblem(AlcoholDisc(descriptor_, files, disc, &text), text, problem);
  }

 private:
  AlcoholDescriptor descriptor_;
};

class AlcoholMdxReading : public OneFileReading {
 public:
  ReadResult Read(const ImageAtHand&, const std::vector<DiscFile>&, Disc*,
                  ImageNote* problem) override {
    return Refuse(kAlcoholMdxProblem, problem);
  }
};

class DiscJugglerReading : public OneFileReading {
 public:
  ReadResult Read(const ImageAtHand&, const std::vector<DiscFile>& files, Disc* disc,
                  ImageNote* problem) override {
    std::string text;
    return WithProblem(ReadDiscJugglerImage(files[0], disc, &text), text, problem);
  }
};

// "one MODE2/2352 track", "a MODE1/2352 track and an audio track".
std::string TracksText(const BinLayout& layout) {
  if (layout.has_data && layout.has_audio) {
    return std::string("a ") + FormatOf(layout.data_mode).name + " track and an audio track";
  }
  return std::string("one ") + (layout.has_data ? FormatOf(layout.data_mode).name : "audio") +
         " track";
}

// Sectors without a descriptor, read by their layout as -c finds it: a BIN
// without its sheet, which is said, or an ISO image, which needs none.
class SectorsReading : public OneFileReading {
 public:
  explicit SectorsReading(bool wants_sheet) : wants_sheet_(wants_sheet) {}

  ReadResult Read(const ImageAtHand& image, const std::vector<DiscFile>& files, Disc* disc,
                  ImageNote* problem) override {
    BinLayout layout;
    std::string text;
    if (!DetectBinLayout(*files[0].bytes, files[0].size, &layout, &text)) {
      return Refuse(text, problem);
    }
    *disc = BinLayoutDisc(layout, files[0].size);
    if (wants_sheet_) {
      disc->warnings.push_back(
          {"no CUE sheet: " + Shown(image.path) + " read as " + TracksText(layout),
           ImageNote::kOwnSubject});
    }
    disc->warnings.insert(disc->warnings.end(), layout.warnings.begin(), layout.warnings.end());
    return ReadResult::kRead;
  }

 private:
  const bool wants_sheet_;
};

class BinReading : public SectorsReading {
 public:
  BinReading() : SectorsReading(true) {}
};

class IsoReading : public SectorsReading {
 public:
  IsoReading() : SectorsReading(false) {}
};

template <typename Reading>
std::unique_ptr<ImageReading> Start() {
  return std::make_unique<Reading>();
}

const ImageReader kAllReaders[] = {
    {ImageKind::kCueSheet, Start<CueSheetReading>},
    {ImageKind::kNrg, StartNrgReading},
    {ImageKind::kCloneCd, Start<CloneCdReading>},
    {ImageKind::kAlcohol, Start<AlcoholReading>},
    {ImageKind::kAlcoholMdx, Start<AlcoholMdxReading>},
    {ImageKind::kDiscJuggler, Start<DiscJugglerReading>},
    {ImageKind::kChd, StartChdReading},
    {ImageKind::kBin, Start<BinReading>},
    {ImageKind::kIso, Start<IsoReading>},
};

ReadResult UnwrapEcm(ImageFiles& files, std::string* problem) {
  const size_t index = files.size() - 1;
  const std::string& path = files.path(index);
  FileEnds ends;
  if (!ReadFileEnds(files.bytes(index), files.read_as(index).size, &ends)) {
    return ReadResult::kReadFailed;
  }
  if (!IsEcmName(path) && EcmBid(ends) == kNoBid) return ReadResult::kRead;
  // The check bytes are made again, so that the stream's closing EDC can be
  // checked: a damaged stream would otherwise convert without a word.
  auto ecm = std::make_unique<EcmSource>(CheckBytes::kComputed);
  const ReadResult decoded = ecm->Open(files.bytes(index), files.read_as(index).size, problem);
  if (decoded == ReadResult::kRead) {
    const uint64_t size = ecm->size();
    files.Decode(index, std::move(ecm), size);
  }
  // A file that merely starts with the mark is read as it is.
  return decoded == ReadResult::kRefused && !IsEcmName(path) ? ReadResult::kRead : decoded;
}

bool TellFile(const DiscFile& file, const std::string& path, KindTold* told) {
  FileEnds ends;
  if (!ReadFileEnds(*file.bytes, file.size, &ends)) return false;
  *told = TellKind(ends, path);
  return true;
}

const ImageTelling kByBytes = {DescriptorBeside, TellFile, UnwrapEcm, FindNamedFile};

// Each set a constant of its own, so that the linker keeps only the one a
// program uses, and the readers it names.
const ImageReaders kAllSet = {kAllReaders, sizeof kAllReaders / sizeof kAllReaders[0], &kByBytes};

}  // namespace

ImageReaders AllImageReaders() { return kAllSet; }
