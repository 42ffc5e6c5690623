/*
 * Helpers for folder paths, messages about missing folders, and case-insensitive lookup of a name
 * in a folder.
 */
#include "convert/file_names.h"

#include <vector>

#include "common/text.h"
#include "platform/file.h"

std::string AsFolder(const std::string& folder) {
  // A drive prefix such as "C:" gets no separator added.
  if (folder.empty() || folder.back() == '\\' || folder.back() == '/' || folder.back() == ':') {
    return folder;
  }
  return folder + kPathSeparator;
}

std::string WithoutTrailingSeparators(const std::string& path) {
  std::string named = path;
  // Stops at a separator that follows ':' and at a single character, so "C:\" and "/" keep theirs.
  while (named.size() > 1 && (named.back() == '\\' || named.back() == '/') &&
         named[named.size() - 2] != ':') {
    named.pop_back();
  }
  return named;
}

std::string NoFolderText(const std::string& path, const std::string& what) {
  return FileExists(WithoutTrailingSeparators(path)) ? Shown(path) + " is not a folder"
                                                     : what + " " + Shown(path) + " does not exist";
}

std::string MatchWithoutCase(const std::string& folder, const std::string& name) {
  std::vector<std::string> names;
  // A folder that cannot be listed gives "", the same as no match.
  if (!ListFolder(folder, &names)) return "";
  const std::string upper = UpperCase(name);
  for (const std::string& each : names) {
    // The first match in listing order wins.
    if (UpperCase(each) == upper) return each;
  }
  return "";
}
