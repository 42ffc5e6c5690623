// The checksums of the files an image's tracks lie in, made as a
// conversion copies from them.
#pragma once

#include <string>
#include <vector>

#include "convert/image_files.h"
#include "verify/dat_file.h"
#include "verify/file_hashes.h"

// The checksums of all of an image's files, made as a conversion copies
// from them. An ECM file's are of its own bytes, made at the end, since its
// decoder reads it already; so are those of a file that is not read.
class ImageHashes {
 public:
  // From now on the copies from `files` make their checksums; `parts` of
  // file 0 are hashed as files of their own.
  bool Start(ImageFiles& files, const std::vector<HashedFile::Part>& parts, std::string* error);
  // Reads what the copies did not, and gives every file's line, then the
  // parts'.
  bool Finish(std::vector<ImageFile>* lines, std::string* error);

 private:
  ImageFiles* files_ = nullptr;
  std::vector<std::unique_ptr<HashedFile>> hashed_;  // by file; none for an ECM file
};
