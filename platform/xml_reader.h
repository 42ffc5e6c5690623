// A streaming reader of an XML file: its element starts, with their
// attributes, and its element ends, one at a time, names and values in
// UTF-8. expat on POSIX (xml_reader_posix.cpp); XmlLite on Windows
// (xml_reader_win32.cpp), loaded from xmllite.dll when first needed, so that
// the exes still start on a Windows without it. The file is read in steps
// of 64 KiB, whatever its size; text, comments and the DOCTYPE are passed
// over, and no external DTD or entity is ever fetched.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"

struct XmlAttribute {
  std::string name;
  std::string value;
};

class XmlReader {
 public:
  XmlReader();
  ~XmlReader();
  XmlReader(const XmlReader&) = delete;
  XmlReader& operator=(const XmlReader&) = delete;

  // Starts reading `file` (open, borrowed until the reader goes) from its
  // current position; false, with the reason in `*error`, when the XML
  // library cannot be had (xmllite.dll missing).
  bool Start(File& file, std::string* error);

  enum class Step {
    kStart,          // an element starts: name(), attributes()
    kEnd,            // an element ends: name()
    kDone,           // the document is whole and well-formed, and ends here
    kNotWellFormed,  // at line(), for the reason error()
    kFailed,         // error(): the file could not be read (the system's
                     // words), or an element is larger than the reader keeps
  };
  // The next step; after kDone, kNotWellFormed and kFailed, the same again.
  Step Next();

  const std::string& name() const { return name_; }
  const std::vector<XmlAttribute>& attributes() const { return attributes_; }
  // The line that the failure is on, from 1; 0 for a failed read.
  uint64_t line() const { return line_; }
  const std::string& error() const { return error_; }

  // What one element may hold, its name and attributes together; a tag or
  // comment longer than this is refused rather than kept in memory.
  static constexpr size_t kLargestElement = 1 << 20;

 private:
  struct Parser;
  std::unique_ptr<Parser> parser_;
  std::string name_;
  std::vector<XmlAttribute> attributes_;
  uint64_t line_ = 0;
  std::string error_;
};
