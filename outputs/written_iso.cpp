/*
 * Both functions reopen the finished image by path and read it through a FileSource. Each returns
 * an empty list when the file cannot be opened or sized. The warnings come from CheckIsoImage,
 * while the notes first test for a file system and then report tree problems.
 */
#include "outputs/written_iso.h"

#include <cstdint>

#include "disc/iso_check.h"
#include "platform/file.h"
#include "platform/file_source.h"

std::vector<std::string> WrittenIsoWarnings(const std::string& path) {
  File iso;
  uint64_t size = 0;
  if (iso.OpenForReading(path) != File::Opened::kYes || !iso.Size(&size)) return {};
  FileSource bytes(iso);
  return CheckIsoImage(bytes, size);
}

std::vector<std::string> WrittenIsoNotes(const std::string& path) {
  File iso;
  uint64_t size = 0;
  if (iso.OpenForReading(path) != File::Opened::kYes || !iso.Size(&size)) return {};
  FileSource bytes(iso);
  if (!HasFileSystem(bytes)) return {"no ISO 9660 or UDF file system in it"};
  IsoTreeCount tree;
  return CheckIsoTrees(bytes, size, &tree) ? TreeProblems(tree) : std::vector<std::string>();
}
