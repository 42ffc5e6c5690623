// The readers of the kinds of images, one row each, all with one shape:
// the files an image names, then its disc once they are open. Each row
// adapts a pure reader of disc/ to that shape; nothing after it asks which
// reader ran.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "convert/image_files.h"
#include "convert/image_kinds.h"
#include "disc/disc.h"

// What a reader is given of the image: the file named and its bytes (an
// ECM file's decoded).
struct ImageAtHand {
  std::string path;  // as given
  DiscFile file;
};

// One image being read, in two steps.
class ImageReading {
 public:
  virtual ~ImageReading() = default;
  // The files the image names besides itself, in the order of the disc's
  // files; none for an image whose tracks lie in itself. What it finds
  // doubtful on the way goes to `said`. kRefused with `problem`, kReadFailed
  // when a read failed.
  virtual ReadResult NamedFiles(const ImageAtHand& image, std::vector<NamedFile>* files,
                                std::vector<ImageNote>* said, ImageNote* problem) = 0;
  // The disc, its tracks in `files`: those named, opened in their order (a
  // file that is not read has no bytes), or the image itself for an image
  // whose tracks lie in itself.
  virtual ReadResult Read(const ImageAtHand& image, const std::vector<DiscFile>& files, Disc* disc,
                          ImageNote* problem) = 0;
  // Whether the tracks lie in the files the image names (a descriptor's,
  // even when it names none) rather than in the image itself.
  virtual bool TracksInNamedFiles() const { return true; }
};

// An image whose tracks lie in itself: it names no other file.
class OneFileReading : public ImageReading {
 public:
  ReadResult NamedFiles(const ImageAtHand&, std::vector<NamedFile>*, std::vector<ImageNote>*,
                        ImageNote*) override {
    return ReadResult::kRead;
  }
  bool TracksInNamedFiles() const override { return false; }
};

struct ImageReader {
  ImageKind kind;
  std::unique_ptr<ImageReading> (*start)();
};

// How an image is told from the files it is given.
struct ImageTelling {
  // The descriptor of a data file given alone (convert/image_kinds.h).
  std::string (*descriptor_beside)(const std::string& path);
  // The kind of the file, by its bytes and its name (TellKind); false when
  // its bytes could not be read.
  bool (*tell)(const DiscFile& file, const std::string& path, KindTold* told);
  // Reads the file opened last as the image it stores another way: an ECM
  // stream by its mark, or by its name (a damaged one is refused).
  ReadResult (*unwrap)(ImageFiles& files, std::string* problem);
  // Where a file the image names is (FindNamedFile).
  std::string (*find_named)(const std::string& image_path, const NamedFile& named, bool* said);
};

// The readers a front end has: bin2ISO every one, and it tells each image
// by its bytes; the window the NRG reader alone, which reads whatever it is
// given as it is, so that the window links no other reader or decoder.
struct ImageReaders {
  const ImageReader* rows;
  size_t count;
  const ImageTelling* telling;  // nullptr: rows[0] reads every file as it is

  const ImageReader* Find(ImageKind kind) const {
    for (size_t i = 0; i < count; ++i) {
      if (rows[i].kind == kind) return &rows[i];
    }
    return nullptr;
  }
};
ImageReaders AllImageReaders();
