// The one conversion of an image, which the window and bin2ISO both run:
// the image's files opened and told by their bytes, read into the disc
// model by the reader of their kind and checked, the outputs planned from
// the disc alone and written by the writer of each kind. What happens is
// told to the front end through ConversionEvents, which each words in its
// own way: bin2ISO as console lines, the window as its status line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/image_files.h"
#include "convert/image_readers.h"
#include "disc/disc.h"
#include "outputs/iso_writer.h"
#include "outputs/output_plan.h"
#include "outputs/output_writers.h"
#include "platform/file.h"

// What stopped a conversion, or one of its outputs.
struct ConversionFailure {
  enum Kind {
    kInputNotOpened,   // `path`, as `opened` says
    kImageRefused,     // `note` is the reader's reason, about `path`
    kInputUnreadable,  // a read of `path` failed: `reason`
    kPlanRefused,      // the data tracks make no ISO: `reason`, about `path`
    kNothingToWrite,   // no track gives an output: `reason`, about `path`; `audio_only`
    kCannotLookAt,     // whether output `path` is an input could not be told: `reason`
    kOutputIsInput,    // output `path` would be input `other`
    kOutputReadOnly,   // output `path` is marked read-only and is left as it is
    kCreateOutput,     // output `path` cannot be created: `reason`
    kNoMemory,         // for output `path`
    kRead,             // input `path` while writing output `other`: `reason`
    kWrite,            // output `path`: `reason`
    kPutInPlace,       // output `path` could not be renamed into place: `reason`
    kChecksums,        // `sentence` says why
    kOutputsRefused,   // the run does not let the image write its outputs: `sentence` says why
    kInterrupted,      // the run was asked to end while output `path` was written
  };
  Kind kind = kImageRefused;
  std::string path;
  std::string other;
  std::string reason;    // the system's words, where it gave any
  std::string sentence;  // all that is to be said, where the kind does not word it
  ImageNote note;
  File::Opened opened = File::Opened::kFailed;
  bool bad_input = true;  // the input's fault (exit 2), not a failed read or write (exit 3)
  bool disk_full = false;
  bool audio_only = false;
};

class ConversionEvents {
 public:
  // What the image was taken for where its name says otherwise, and an ISO
  // that is one already: "disc.bin is an NRG image; read as one".
  virtual void Note(const std::string& text) = 0;
  // A doubt about the image `subject`: what its reader found, a file it
  // names found elsewhere than it says.
  virtual void Warning(const std::string& subject, const ImageNote& note) = 0;
  // The disc of `image` (the file given, or its descriptor) as read and
  // checked, and what it becomes; before anything is written.
  virtual void Planned(const std::string& image, const Disc& disc,
                       const std::vector<PlannedOutput>& outputs) = 0;
  // An output is begun; `leftovers` says what earlier runs left that was
  // removed for it (PendingFile::Leftovers).
  virtual void Started(const PlannedOutput& output, const std::string& leftovers) = 0;
  // After each block: where the reading of the source has come to, and how
  // many of the output's `sectors` are done.
  virtual void Progress(const PlannedOutput& output, uint64_t source_position,
                        uint64_t sectors_done, uint64_t sectors) = 0;
  // An output is in place under its name; for an ISO, what its writing
  // found. The look at the written ISO (outputs/written_iso.h) is the front
  // end's, in its own words.
  virtual void Written(const PlannedOutput& output, const IsoNotes& notes) = 0;
  virtual void Failed(const ConversionFailure& failure) = 0;

 protected:
  ~ConversionEvents() = default;
};

// What a run does beside converting, told at three points: the checksums
// of what is read and written (convert/image_hashes.h).
class ConversionObserver {
 public:
  // The image's outputs are planned, and none is one of its inputs; false
  // refuses them all before anything is written, with the sentence that
  // says why in `refusal` (an output that another image of the run reads).
  virtual bool Planned(const std::string& image, const std::vector<PlannedOutput>& outputs,
                       std::string* refusal) = 0;
  // The image's files are open and its disc read; nothing is copied yet.
  virtual bool Opened(ImageFiles& files, const Disc& disc, const std::string& image,
                      std::string* error) = 0;
  // An output is in place.
  virtual bool Written(const std::string& output, std::string* error) = 0;
  // The conversion is over; nothing failed.
  virtual bool Finished(std::string* error) = 0;

 protected:
  ~ConversionObserver() = default;
};

struct ConversionRequest {
  std::string image;  // the path as given
  // The kinds that can be read: AllImageReaders(), or fewer, so that a
  // front end links only the readers it has.
  ImageReaders readers = {nullptr, 0, nullptr};
  ReadingOptions reading;  // what the readers are asked beside
  // Where the outputs go: into this folder (one that exists, ending in a
  // separator; see OutputFolder), "" for beside the image; or, when
  // `output_base` is set, under that name with their extensions.
  std::string output_folder;
  std::string output_base;
  // The kinds of outputs made, and their writers: AllOutputWriters(), or
  // fewer (the window makes no WAV files).
  OutputWriters writers = {nullptr, 0, nullptr, true};
  bool write = true;  // false: the image is read for the observer alone
  ConversionObserver* observer = nullptr;
  // How often ConversionEvents::Progress is wanted: after every block (the
  // window's status line shows each), at each percent, or at the copy's own
  // steps where nobody watches. The fewer, the longer the steps in which
  // the system may copy sectors as they are.
  enum class Progress { kEveryBlock, kEveryPercent, kUnseen };
  Progress progress = Progress::kEveryBlock;
};

enum class ConversionResult {
  kDone,
  kBadInput,  // the input's fault: an image that cannot be read as one, a missing file, ...
  kFailed,    // a read, write or rename failed
};

ConversionResult Convert(const ConversionRequest& request, ConversionEvents& events);

// The files an image reads besides the one given, found as its conversion
// finds them: a sheet's BINs, a CloneCD image's .img, an Alcohol image's
// .mdf (or their ECM files); none for an image in one file, or one that
// cannot be read. Says nothing.
std::vector<std::string> FilesOfImage(const std::string& path, const ImageReaders& readers);

// The name an image's outputs share, before "-NN" and their extension:
// "disc" for disc.cue, disc.nrg and disc.nrg.ecm.
std::string OutputBase(const std::string& image_path);
