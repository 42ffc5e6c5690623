// The checksums of an image's files, made as a conversion copies from them,
// and of its outputs once they are in place: a ConversionObserver that the
// caller puts around a conversion (bin2ISO's --hash and --dat).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "convert/conversion.h"
#include "convert/image_files.h"
#include "verify/dat_file.h"
#include "verify/file_hashes.h"

class ImageHashes : public ConversionObserver {
 public:
  // From now on the copies from the image's track files make their
  // checksums; where every track lies in one file of raw sectors, each
  // track's bytes as a careful rip keeps them are hashed as a file of its
  // own ("disc (Track 2).bin"); so are a CHD image's, from the frames it
  // decodes to.
  // Notes the outputs that are track files, whose lines then stand for the
  // tracks in place of those of the image's own files.
  bool Planned(const std::string& image, const std::vector<PlannedOutput>& outputs,
               std::string* refusal) override;
  bool Opened(ImageFiles& files, const Disc& disc, const std::string& image,
              std::string* error) override;
  bool Written(const std::string& output, std::string* error) override;
  // Reads what the copies did not.
  bool Finished(std::string* error) override;

  // Once finished: the descriptor's line, each track file's, the tracks',
  // then the outputs'.
  const std::vector<ImageFile>& lines() const { return lines_; }

 private:
  ImageFiles* files_ = nullptr;
  std::vector<std::unique_ptr<HashedFile>> hashed_;  // by file; none for those hashed whole
  std::unique_ptr<HashedFile> frames_;               // a CHD image's data, for its tracks' lines
  std::vector<ImageFile> written_;
  std::vector<std::pair<std::string, unsigned>> track_files_;  // output path, track number
  std::vector<ImageFile> lines_;
};
