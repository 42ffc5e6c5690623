#include "convert/image_files.h"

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
