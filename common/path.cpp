/*
 * Does path arithmetic on strings alone. Name, folder and extension all split at the last ':', '\'
 * or '/', so "C:a.txt" splits after the colon. RelativePath breaks both paths into components and
 * checks that their roots match. It then skips the shared leading folders, climbs with ".." for
 * each folder of `from_folder` left over, and descends through the rest of the target.
 */
#include "common/path.h"

#include <vector>

#include "common/text.h"

namespace {

const char kSeparators[] = ":\\/";

// Index of the first character of the last path component.
size_t LastComponentStart(const std::string& path) {
  size_t separator = path.find_last_of(kSeparators);
  return separator == std::string::npos ? 0 : separator + 1;
}

}  // namespace

std::string FolderOf(const std::string& path) { return path.substr(0, LastComponentStart(path)); }

std::string NameOf(const std::string& path) { return path.substr(LastComponentStart(path)); }

std::string ExtensionOf(const std::string& path) {
  size_t dot = path.rfind('.');
  // A dot in a folder name lies before the last component's start and is ignored: in "a.b\c" the
  // dot at index 1 is before the start at 4, so there is no extension.
  if (dot == std::string::npos || dot < LastComponentStart(path)) return "";
  return path.substr(dot);
}

std::string ReplaceExtension(const std::string& path, const std::string& extension) {
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < LastComponentStart(path)) return path + extension;
  return path.substr(0, dot) + extension;
}

std::string InitialFolderFor(const std::string& target) {
  std::string folder = target;
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  // Both "C:" and "C:\" reach here as "C:" and get one backslash. An empty target skips both
  // tests, so back() is never called on it.
  if (!folder.empty() && folder.back() == ':') {
    return target.back() == '\\' ? target : target + '\\';
  }
  return folder;
}

std::string TrimmedPath(const std::string& text) {
  auto trim = [](const std::string& s) {
    size_t begin = s.find_first_not_of(" \t");
    if (begin == std::string::npos) return std::string();
    return s.substr(begin, s.find_last_not_of(" \t") - begin + 1);
  };
  std::string path = trim(text);
  // Quotes come off only as a pair around the trimmed text, and what they held is trimmed again; a
  // lone '"' stays.
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') {
    path = trim(path.substr(1, path.size() - 2));
  }
  return path;
}

namespace {

std::vector<std::string> Components(const std::string& path, char separator) {
  std::vector<std::string> components;
  size_t start = 0;
  // The <= lets the last piece after the final separator be read. Doubled, leading or trailing
  // separators add no empty component.
  while (start <= path.size()) {
    size_t end = path.find(separator, start);
    if (end == std::string::npos) end = path.size();
    if (end > start) components.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

}  // namespace

std::string RelativePath(const std::string& from_folder, const std::string& to, char separator,
                         bool ignore_case) {
  std::vector<std::string> from = Components(from_folder, separator);
  std::vector<std::string> target = Components(to, separator);
  auto same = [ignore_case](const std::string& a, const std::string& b) {
    return ignore_case ? UpperCase(a) == UpperCase(b) : a == b;
  };
  // A Windows path starts with its drive, or with a server and a share; a
  // POSIX path's root has no component, and every full path shares it.
  auto root = [separator](const std::string& path, const std::vector<std::string>& components) {
    // Two leading separators give server and share as the root; a first component ending in ':' is
    // a drive; otherwise the root is empty.
    if (path.rfind(std::string(2, separator), 0) == 0) return size_t{2};
    return !components.empty() && components[0].back() == ':' ? size_t{1} : size_t{0};
  };
  size_t root_length = root(from_folder, from);
  // The target must name something below its root, and `from_folder` must hold all of its own root
  // components.
  if (root_length != root(to, target) || from.size() < root_length ||
      target.size() <= root_length) {
    return to;
  }
  for (size_t i = 0; i < root_length; ++i) {
    if (!same(from[i], target[i])) return to;
  }
  size_t shared = root_length;
  // The target's last component is never matched away. For example, from "C:\a" to "C:\a\f.txt",
  // shared stops at 2 and the result is "f.txt".
  while (shared < from.size() && shared + 1 < target.size() && same(from[shared], target[shared])) {
    ++shared;
  }
  std::string relative;
  // Each unmatched folder climbs once. For example, from "C:\a\b" to "C:\a\c\f", shared is 2,
  // which gives "..\c\f".
  for (size_t i = shared; i < from.size(); ++i) relative += std::string("..") + separator;
  for (size_t i = shared; i < target.size(); ++i) {
    relative += target[i] + (i + 1 < target.size() ? std::string(1, separator) : "");
  }
  return relative;
}
