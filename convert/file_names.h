// File names as bin2ISO looks for them.
#pragma once

#include <string>

// A folder path that names may be appended to: the empty text (the current
// folder), or one that ends in a separator.
std::string AsFolder(const std::string& folder);

// The path without the separators it ends in ("afile/" names afile), but
// a root's ("/", "C:\\") kept.
std::string WithoutTrailingSeparators(const std::string& path);

// "X is not a folder" for a path that names a file (also as "X/"), else
// "the folder X does not exist", with `what` for "the folder".
std::string NoFolderText(const std::string& path, const std::string& what);

// The entry of `folder` named `name` without regard to case, or "".
std::string MatchWithoutCase(const std::string& folder, const std::string& name);
