#include "convert/image_files.h"

#include "common/path.h"
#include "common/text.h"

bool IsEcmName(const std::string& path) { return UpperCase(ExtensionOf(path)) == ".ECM"; }

File::Opened ImageFiles::Open(const std::string& path) {
  auto entry = std::make_unique<Entry>(path);
  File::Opened opened = entry->file.OpenForReading(path);
  uint64_t size = 0;
  if (opened != File::Opened::kYes) return opened;
  if (!entry->file.Size(&size)) return File::Opened::kFailed;
  disc_files_.push_back({&entry->source, size});
  entries_.push_back(std::move(entry));
  return File::Opened::kYes;
}

ReadResult ImageFiles::DecodeLast(std::string* problem) {
  Entry& entry = *entries_.back();
  // A conversion takes the sectors' user data alone: their check bytes are
  // not worth computing.
  entry.ecm = std::make_unique<EcmSource>(CheckBytes::kLeftZero);
  const ReadResult read = entry.ecm->Open(entry.source, disc_files_.back().size, problem);
  if (read == ReadResult::kRead) disc_files_.back() = {entry.ecm.get(), entry.ecm->size()};
  return read;
}

void ImageFiles::AddUnread(const std::string& path) {
  auto entry = std::make_unique<Entry>(path);
  entry->file.OpenForReading(path);
  disc_files_.push_back({nullptr, 0});
  entries_.push_back(std::move(entry));
}

std::vector<std::pair<File*, std::string>> ImageFiles::Inputs() const {
  std::vector<std::pair<File*, std::string>> inputs;
  for (const auto& entry : entries_) {
    if (entry->file.IsOpen()) inputs.push_back({&entry->file, entry->path});
  }
  return inputs;
}

int OpenImageFile(ImageFiles& files, const std::string& path, Reporter& report) {
  int status = OpenedInput(files.Open(path), path, report);
  if (status != kExitOk || !IsEcmName(path)) return status;
  std::string problem;
  const ReadResult read = files.DecodeLast(&problem);
  return ReaderOutcome(read, problem, path, path, report);
}
