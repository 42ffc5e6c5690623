// The images that folders hold, for bin2ISO's runs of many images: each
// folder searched once, however many links or arguments lead to it, and a
// subfolder that cannot be read skipped rather than ending the run.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "convert/reporter.h"

// The folders that a run has searched: each folder's FolderIdentity, with
// the path by which it was first searched.
using SearchedFolders = std::map<std::string, std::string>;

// Adds the images in `folder` to `images`, by the order of their names:
// every descriptor, and every data file that no descriptor beside it names
// or belongs to (a BIN without its sheet); then, when `recursive`, those of its
// subfolders. A folder searched already (a link to a folder above it, one
// given twice) is skipped with a warning; so is a subfolder that cannot be
// read, which makes the run's exit code kExitIoFailure. A folder given that
// cannot be read, or that holds no image, is an error. Returns an ExitCode.
int ImagesInFolder(const std::string& folder, bool recursive, SearchedFolders* searched,
                   std::vector<std::string>* images, Reporter& report);
