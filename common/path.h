// Path helpers. They look at characters alone: nothing is checked on disk,
// nothing is folded or normalised.
#pragma once

#include <string>

// The path up to and including its last ':', '\' or '/'; empty when it has none.
std::string FolderOf(const std::string& path);

// The last path component: what follows FolderOf(path).
std::string NameOf(const std::string& path);

// The extension of the last component, its dot included: what
// ReplaceExtension replaces; empty when that component has no dot.
std::string ExtensionOf(const std::string& path);

// The path with the extension of its last component replaced by `extension`
// (which includes its dot), or with `extension` appended when that component
// has no dot. Dots in folder names are never touched.
std::string ReplaceExtension(const std::string& path, const std::string& extension);

// The folder that a folder dialog opens on, from a target folder's text:
// that text less one trailing backslash, but a bare drive's root ("C:" and
// "C:\" both give "C:\").
std::string InitialFolderFor(const std::string& target);

// A path as typed or pasted into a field: without surrounding blanks, and
// without the one pair of double quotes that Explorer's "Copy as path" puts
// around it.
std::string TrimmedPath(const std::string& text);

// `to`, a full path, as seen from `from_folder`, a full folder path: a name
// below it, or one that climbs with "..". Both are split at `separator`
// alone; names compare without regard to case when `ignore_case`. `to`
// stays as it is when the two share no root (other drives).
std::string RelativePath(const std::string& from_folder, const std::string& to, char separator,
                         bool ignore_case);
