#include "convert/chd_reading.h"

#include <algorithm>

#include "common/path.h"
#include "common/text.h"
#include "convert/chd_source.h"
#include "disc/chd_image.h"
#include "platform/file.h"
#include "platform/file_source.h"

namespace {

// A chain of parents longer than this goes round: chdman makes children of
// one image, seldom of a child.
constexpr size_t kMostParents = 16;

ReadResult Refuse(const std::string& text, ImageNote* problem) {
  *problem = ImageNote(text);
  return ReadResult::kRefused;
}

// The header of the CHD image at `path`; false for a file that cannot be
// read as one.
bool HeaderOf(const std::string& path, ChdHeader* header) {
  File file;
  uint64_t size = 0;
  if (file.OpenForReading(path) != File::Opened::kYes || !file.Size(&size)) return false;
  FileSource source(file);
  std::string problem;
  return ReadChdHeader(source, size, header, &problem) == ReadResult::kRead;
}

class ChdReading : public ImageReading {
 public:
  // The parents, each named by the SHA-1 of the one before; their headers
  // alone are read here.
  ReadResult NamedFiles(const ImageAtHand& image, std::vector<NamedFile>* files,
                        std::vector<ImageNote>*, ImageNote* problem) override {
    std::string text;
    const ReadResult read = ReadChd(*image.file.bytes, image.file.size, &layout_, &text);
    if (read == ReadResult::kRefused) return Refuse(text, problem);
    if (read != ReadResult::kRead || !layout_.NeedsParent()) return read;
    ChdSha1 wanted = layout_.header.parent_sha1;
    std::string subject = "it needs its parent";
    for (;;) {
      if (files->size() == kMostParents) {
        return Refuse("its chain of parents goes on past " + DecimalText(kMostParents) + " images",
                      problem);
      }
      NamedFile parent;
      ChdHeader header;
      if (!FindParent(image, wanted, &parent.written, &header)) {
        const std::string& given = image.options.parent;
        return Refuse(subject + ", the CHD image whose SHA-1 is " + Sha1Text(wanted) +
                          (given.empty() ? ", and no CHD image beside it is that one (--parent "
                                           "names where it is)"
                                         : ", and neither " + Shown(given) +
                                               " nor any CHD image beside it is that one"),
                      problem);
      }
      parent.role = NamedFile::Role::kReadAlone;
      parent.missing_text = "its parent " + Shown(parent.written) + " is gone";
      parent.self_text = "it names itself as its parent";
      files->push_back(parent);
      if (!header.has_parent()) break;
      wanted = header.parent_sha1;
      subject = "its parent " + Shown(parent.written) + " needs its own parent";
    }
    parents_ = files->size();
    return ReadResult::kRead;
  }

  // The parents were opened last, the image's own first: each is decoded
  // before the one that takes hunks from it, on the threads of the image,
  // which read it.
  ReadResult Decode(const ImageAtHand& image, ImageFiles& files, ImageNote* problem) override {
    ChdSource* parent = nullptr;
    std::string text;
    for (size_t index = files.size(); index-- > files.size() - parents_;) {
      ChdLayout layout;
      const DiscFile& file = files.read_as(index);
      ReadResult result = ReadChd(*file.bytes, file.size, &layout, &text);
      auto source = std::make_unique<ChdSource>();
      if (result == ReadResult::kRead) {
        result = source->Open(std::move(layout), files.bytes(index), parent, 1, &text);
      }
      if (result == ReadResult::kRefused) {
        return Refuse("its parent " + Shown(files.path(index)) + " cannot be read: " + text,
                      problem);
      }
      if (result != ReadResult::kRead) return result;
      parent = source.get();
      files.Decode(index, std::move(source), parent->size());
    }
    auto source = std::make_unique<ChdSource>();
    const ReadResult opened =
        source->Open(std::move(layout_), files.bytes(0), parent, image.options.threads, &text);
    if (opened == ReadResult::kRefused) return Refuse(text, problem);
    if (opened != ReadResult::kRead) return opened;
    image_ = source.get();
    files.Decode(0, std::move(source), image_->size());
    return ReadResult::kRead;
  }

  ReadResult Read(const ImageAtHand&, const std::vector<DiscFile>& files, Disc* disc,
                  ImageNote* problem) override {
    std::string text;
    const ReadResult read = ChdDisc(image_->layout(), files[0], disc, &text);
    return read == ReadResult::kRefused ? Refuse(text, problem) : read;
  }

  // In the image's own data: the files it names are its parents.
  bool TracksInNamedFiles() const override { return false; }

 private:
  // The CHD image whose SHA-1 is `sha1`: the one --parent gives, or one
  // beside the image or beside that one. Headers alone are read.
  static bool FindParent(const ImageAtHand& image, const ChdSha1& sha1, std::string* path,
                         ChdHeader* header) {
    std::vector<std::string> candidates;
    const std::string& given = image.options.parent;
    if (!given.empty()) candidates.push_back(given);
    std::vector<std::string> folders = {FolderOf(image.path)};
    if (!given.empty() && FolderOf(given) != folders[0]) folders.push_back(FolderOf(given));
    for (const std::string& folder : folders) {
      std::vector<std::string> names;
      if (!ListFolder(folder, &names)) continue;
      std::sort(names.begin(), names.end());
      for (const std::string& name : names) {
        if (UpperCase(ExtensionOf(name)) == ".CHD") candidates.push_back(folder + name);
      }
    }
    for (const std::string& candidate : candidates) {
      if (!HeaderOf(candidate, header) || header->sha1 != sha1) continue;
      // Whole, so that it is found as it is whatever the image's folder.
      if (!FullPath(candidate, path)) *path = candidate;
      return true;
    }
    return false;
  }

  ChdLayout layout_;  // the image's, until its source takes it
  size_t parents_ = 0;
  ChdSource* image_ = nullptr;  // the image's data, which `files` owns
};

}  // namespace

std::unique_ptr<ImageReading> StartChdReading() { return std::make_unique<ChdReading>(); }
