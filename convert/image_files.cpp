/*
 * Holds the files of one image. Each opened file is a heap Entry with a File and a FileSource over
 * it, and read_as_ runs parallel to entries_, giving the bytes a reader sees: raw, or a decoder's
 * with its size. Decode replaces a read_as_ entry, and TracksIn copies a slice of read_as_ into
 * disc_files_, so decoders must be set before TracksIn. Source then picks what a track is copied
 * from. FindNamedFile locates a file an image names by trying ever looser candidate paths.
 */
#include "convert/image_files.h"

#include "common/path.h"
#include "common/text.h"
#include "convert/file_names.h"

bool IsEcmName(const std::string& path) { return UpperCase(ExtensionOf(path)) == ".ECM"; }

std::string ImageName(const std::string& path) {
  return IsEcmName(path) ? ReplaceExtension(NameOf(path), "") : NameOf(path);
}

File::Opened ImageFiles::Open(const std::string& path) {
  auto entry = std::make_unique<Entry>(path);
  File::Opened opened = entry->file.OpenForReading(path);
  uint64_t size = 0;
  // A file that does not open adds no entry and leaves later indexes unchanged.
  if (opened != File::Opened::kYes) return opened;
  // When the size is unknown, the entry is destroyed here, which closes the file.
  if (!entry->file.Size(&size)) return File::Opened::kFailed;
  // The pointer stays valid after the move because the Entry lives on the heap.
  read_as_.push_back({&entry->source, size});
  entries_.push_back(std::move(entry));
  return File::Opened::kYes;
}

ImageFiles::~ImageFiles() {
  // In the order they were opened: a decoder may read the files after it.
  for (auto& entry : entries_) entry.reset();
}

void ImageFiles::Decode(size_t index, std::unique_ptr<ByteSource> decoder, uint64_t size) {
  // Only read_as_ changes; disc_files_ is an earlier copy until TracksIn runs again.
  read_as_[index] = {decoder.get(), size};
  entries_[index]->decoder = std::move(decoder);
}

void ImageFiles::AddUnread(const std::string& path) {
  auto entry = std::make_unique<Entry>(path);
  // The result is ignored: a missing file still takes its index, and Inputs skips it because it is
  // not open.
  entry->file.OpenForReading(path);
  read_as_.push_back({nullptr, 0});
  entries_.push_back(std::move(entry));
}

void ImageFiles::TracksIn(size_t first, size_t count) {
  tracks_from_ = first;
  const auto from = read_as_.begin() + static_cast<std::ptrdiff_t>(first);
  // first plus count must not pass the number of files opened.
  disc_files_.assign(from, from + static_cast<std::ptrdiff_t>(count));
}

TrackSource ImageFiles::Source(size_t index) {
  // Entries are found from tracks_from_ on, while disc_files_ already starts there.
  Entry& entry = *entries_[tracks_from_ + index];
  if (entry.read_through != nullptr) return {*entry.read_through, nullptr};
  // The File is passed only for an undecoded file, so only raw bytes are copied straight from the
  // file.
  return {*disc_files_[index].bytes, entry.decoder ? nullptr : &entry.file};
}

std::vector<std::pair<File*, std::string>> ImageFiles::Inputs() const {
  std::vector<std::pair<File*, std::string>> inputs;
  for (const auto& entry : entries_) {
    // Files added unread that were not there are not inputs.
    if (entry->file.IsOpen()) inputs.push_back({&entry->file, entry->path});
  }
  return inputs;
}

namespace {

// A path as an image writes it, with the separators of this system, from
// the image's folder unless it is whole.
std::string AsWritten(const std::string& image_folder, std::string name) {
  // Both separator kinds become this system's, since descriptors may be written on either.
  for (char& c : name) c = c == '\\' || c == '/' ? kPathSeparator : c;
  return IsAbsolutePath(name) ? name : image_folder + name;
}

// The entry of `folder` named `name` without regard to case, as a path; ""
// when there is none.
std::string MatchIn(const std::string& folder, const std::string& name) {
  const std::string match = MatchWithoutCase(folder, name);
  // An empty result stays empty, so the search skips it.
  return match.empty() ? "" : folder + match;
}

}  // namespace

std::string FindNamedFile(const std::string& image_path, const NamedFile& named, bool* said) {
  *said = false;
  const std::string image_folder = FolderOf(image_path);
  const std::string path = AsWritten(image_folder, named.written);
  // A hit as written returns with *said false.
  if (FileExists(path)) return path;
  const std::string folder = FolderOf(path);
  const std::string bare = NameOf(path);
  std::vector<std::string> candidates;
  if (!named.other_reading.empty())
    candidates.push_back(AsWritten(image_folder, named.other_reading));
  candidates.push_back(MatchIn(folder, bare));
  // The bare name beside the image is tried only when the written path points to another folder.
  if (folder != image_folder) {
    candidates.push_back(image_folder + bare);
    candidates.push_back(MatchIn(image_folder, bare));
  }
  // Last, any of them squeezed with ECM ("disc.bin.ecm" for disc.bin).
  const size_t plain = candidates.size();
  candidates.push_back(path + ".ecm");
  candidates.push_back(MatchIn(folder, bare + ".ecm"));
  for (size_t i = 0; i < plain; ++i) {
    // An empty candidate from a failed case match gets no ECM variant.
    if (!candidates[i].empty()) candidates.push_back(candidates[i] + ".ecm");
  }
  for (const std::string& candidate : candidates) {
    if (candidate.empty() || !FileExists(candidate)) continue;
    *said = !(named.derived && UpperCase(candidate) == UpperCase(path));
    return candidate;
  }
  return "";
}
