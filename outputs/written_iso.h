// The look at an ISO image once it is written, as a reader of its file
// system would take it, in the words of each front end.
#pragma once

#include <string>
#include <vector>

// Sentences for bin2ISO: no file system, a volume size that disagrees with
// the file's, files that point outside the image, directories that cannot
// be read.
std::vector<std::string> WrittenIsoWarnings(const std::string& path);

// The same in few words, for the window's status line: "no ISO 9660 or UDF
// file system in it", "3 of 120 files point outside the ISO".
std::vector<std::string> WrittenIsoNotes(const std::string& path);

// Nothing is said of an image that cannot be opened again: the writing
// itself succeeded.
