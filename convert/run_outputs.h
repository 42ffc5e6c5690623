// What the images of one bin2ISO run read and write: no image's output may
// replace a file that another image of the run reads, nor take the name of
// an output of an image converted before it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "outputs/output_plan.h"

class RunOutputs {
 public:
  // Notes every file that `image` reads (itself, and the files it names),
  // before anything of the run is written.
  void Reads(const std::string& image);

  // Whether `image`'s planned `outputs` may be written; false with the
  // sentence that says why not. When they may, their names are taken.
  bool MayWrite(const std::string& image, const std::vector<PlannedOutput>& outputs,
                std::string* refusal);

 private:
  struct ReadFile {
    std::string path;
    std::string image;
  };
  std::map<std::string, ReadFile> read_;      // by FileIdentity
  std::map<std::string, std::string> taken_;  // output names, in upper case, and their images
};
