// A streaming reader of an XML file: its element starts, with their
// attributes, and its element ends, one at a time, names and values in
// UTF-8. expat on POSIX (xml_reader_posix.cpp); XmlLite on Windows
// (xml_reader_win32.cpp), loaded from xmllite.dll when first needed, so that
// the exes still start on a Windows without it. The file is read in steps
// of 64 KiB, whatever its size; text (but for its length), comments and
// the DOCTYPE are passed over, and no external DTD or entity is ever
// fetched. A DOCTYPE with declarations of its own (an internal subset) is
// refused on both systems alike: XmlLite in Wine cannot read one, and a DAT
// file has no use for one.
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
                     // words; line() 0), or at line() it holds what the
                     // reader does not take: an element or text larger
                     // than it keeps, a DOCTYPE with an internal subset
  };
  // The next step; after kDone, kNotWellFormed and kFailed, the same again.
  Step Next();

  const std::string& name() const { return name_; }
  const std::vector<XmlAttribute>& attributes() const { return attributes_; }
  // The line that the step is on (where an element's tag starts), or the
  // failure, from 1; 0 for a failed read.
  uint64_t line() const { return line_; }
  // Of an end step: the length in UTF-8 bytes of the text that stands just
  // before its tag (an element's own text, when it holds no element), which
  // is not kept.
  uint64_t text_length() const { return text_length_; }
  const std::string& error() const { return error_; }

  // What one element may hold, its name and attributes together; a tag,
  // comment or text longer than this is refused rather than kept in memory
  // (XmlLite keeps each whole).
  static constexpr size_t kLargestElement = 1 << 20;

 private:
  struct Parser;
  std::unique_ptr<Parser> parser_;
  std::string name_;
  std::vector<XmlAttribute> attributes_;
  uint64_t line_ = 0;
  uint64_t text_length_ = 0;
  std::string error_;
};

// Watches the bytes of an XML file's start, as they are read, for a DOCTYPE
// with an internal subset ('[' within it, outside its quoted identifiers),
// until the root element starts. Comments and processing instructions
// before it are passed over. Zero bytes are passed over too, so that UTF-16
// is watched as well as UTF-8.
class XmlPrologWatch {
 public:
  void Feed(const char* bytes, size_t count);
  // Whether an internal subset has been found, and the line that its
  // DOCTYPE starts on.
  bool found() const { return found_; }
  uint64_t line() const { return line_; }

  static const char kReason[];

 private:
  enum class State { kProlog, kTag, kMarkup, kComment, kInstruction, kDoctype, kDone };
  State state_ = State::kProlog;
  std::string markup_;  // after "<!", until it tells a comment from a DOCTYPE
  char quote_ = 0;      // within the DOCTYPE: the quote of a literal open
  char last_ = 0;       // the byte before, and the one before that
  char before_last_ = 0;
  uint64_t lines_ = 1;  // the line of the byte to come
  uint64_t line_ = 1;   // of the last '<'
  bool found_ = false;
};
