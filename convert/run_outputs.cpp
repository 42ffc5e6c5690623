/*
 * Keeps two maps across a run. read_ holds each file the images read, by identity, and is filled
 * by Reads before any writing. taken_ holds the output names already granted. MayWrite checks all
 * of an image's outputs against both before granting any name.
 */
#include "convert/run_outputs.h"

#include "common/text.h"
#include "convert/conversion.h"
#include "platform/file.h"

void RunOutputs::Reads(const std::string& image) {
  std::vector<std::string> files = FilesOfImage(image, AllImageReaders());
  files.push_back(image);
  for (const std::string& path : files) {
    std::string identity;
    // A path without an identity is not noted; emplace keeps the first image that reads a file.
    if (FileIdentity(path, &identity)) read_.emplace(identity, ReadFile{path, image});
  }
}

bool RunOutputs::MayWrite(const std::string& image, const std::vector<PlannedOutput>& outputs,
                          std::string* refusal) {
  for (const PlannedOutput& output : outputs) {
    std::string identity;
    const auto read = FileIdentity(output.path, &identity) ? read_.find(identity) : read_.end();
    if (read != read_.end() && read->second.image != image) {
      *refusal = Shown(image) + ": its output " + Shown(output.path) + " would replace " +
                 Shown(read->second.path) + ", which " + Shown(read->second.image) +
                 " reads; it was left as it is";
      return false;
    }
    // Names are compared in upper case, so "A.ISO" and "a.iso" clash; an image may reuse its own
    // names.
    const auto taken = taken_.find(UpperCase(output.path));
    if (taken != taken_.end() && taken->second != image) {
      *refusal = Shown(image) + ": its outputs would take the names of those of " +
                 Shown(taken->second) + ", converted before it; it was left as it is";
      return false;
    }
  }
  // Names are taken only once every output has passed, so a refused image takes none.
  for (const PlannedOutput& output : outputs) taken_.emplace(UpperCase(output.path), image);
  return true;
}
