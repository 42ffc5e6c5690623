/*
 * Runs one NRG-to-ISO conversion for the window and condenses its events into texts sent to a
 * StatusSink. ConvertNrgInWindow gives Convert only the NRG reader and the ISO writer. The output
 * base is the source path without its extension. StatusLineReport shows the source byte position
 * on each progress event, and it gathers warning kinds, the audio track count, the written ISO's
 * notes and the first failure. After Convert returns, Final builds one closing text from that
 * state, which is both shown and returned.
 */
#include "convert/window_conversion.h"

#include <cctype>
#include <vector>

#include "common/path.h"
#include "common/text.h"
#include "convert/conversion.h"
#include "convert/nrg_reading.h"
#include "outputs/written_iso.h"

namespace {

// "1 audio track", "3 audio tracks".
std::string Count(uint64_t count, const std::string& one, const std::string& many) {
  // For example, Count(1, "audio track", "audio tracks") gives "1 audio track" and a count of 3
  // gives "3 audio tracks".
  return DecimalText(count) + " " + (count == 1 ? one : many);
}

// Words the events of the conversion as the window's status line.
class StatusLineReport : public ConversionEvents {
 public:
  explicit StatusLineReport(StatusSink& status) : status_(status) {}

  // Notes have no place on the status line and are dropped.
  void Note(const std::string&) override {}

  void Warning(const std::string&, const ImageNote& note) override {
    // Only two warning kinds matter here. The flags are or-ed, so once set they stay set for
    // Final.
    addresses_from_headers_ |= note.kind == ImageNote::Kind::kAddressFromHeaders;
    table_unusable_ |= note.kind == ImageNote::Kind::kTableUnusable;
  }

  void Planned(const std::string&, const Disc& disc, const std::vector<PlannedOutput>&) override {
    fixed_layout_ = disc.fixed_layout;
    // Counts every audio track of the disc; Final reports them as left out of the ISO.
    for (const DiscTrack& track : disc.tracks) audio_tracks_ += track.audio() ? 1 : 0;
  }

  void Started(const PlannedOutput&, const std::string& leftovers) override {
    // Only the last Started's leftovers are kept.
    leftovers_ = leftovers;
  }

  // The read position of the source, after every block.
  void Progress(const PlannedOutput&, uint64_t source_position, uint64_t, uint64_t) override {
    status_.ShowStatus("Copied " + DecimalText(source_position) + " bytes");
  }

  void Written(const PlannedOutput& output, const IsoNotes& notes) override {
    // Each Written replaces the notes, so Final reports those of the last output written.
    notes_ = notes;
    // An image read by the fixed layout keeps the texts it always had.
    if (!fixed_layout_) check_notes_ = WrittenIsoNotes(output.path);
  }

  void Failed(const ConversionFailure& failure) override {
    // Only the first failure is kept, so failures that follow it do not replace its text.
    if (!failure_.empty()) return;
    failure_ = FailureText(failure);
  }

  // "finished." and one short sentence of what was left out or cut, the
  // damaged sectors and what earlier runs left; or what failed.
  std::string Final() const {
    // A failure replaces the whole summary.
    if (!failure_.empty()) return failure_;
    std::vector<std::string> left_out;
    uint64_t form2 = 0, damaged = 0;
    // Sums the Form 2 and damaged counts over all tracks of the written ISO.
    for (const IsoNotes::Track& track : notes_.tracks) {
      form2 += track.form2_sectors;
      damaged += track.damaged_sectors;
    }
    if (audio_tracks_ != 0) {
      left_out.push_back(Count(audio_tracks_, "audio track", "audio tracks") + " left out");
    }
    if (form2 != 0) {
      left_out.push_back(Count(form2, "Form 2 sector", "Form 2 sectors") + " cut to 2048 bytes");
    }
    if (addresses_from_headers_)
      left_out.push_back("disc addresses taken from the sectors' headers");
    if (notes_.unmovable != 0) {
      left_out.push_back(Count(notes_.unmovable, "block address", "block addresses") +
                         " not moved");
    }
    if (notes_.udf_left) left_out.push_back("UDF file system not moved");
    if (table_unusable_) left_out.push_back("track table unusable, fixed layout used");
    left_out.insert(left_out.end(), check_notes_.begin(), check_notes_.end());
    std::string text = "finished.";
    if (!left_out.empty()) {
      std::string sentence;
      // Parts are joined with "; " and the first letter is capitalized. For example, 2 audio
      // tracks and 1 Form 2 sector give "finished. 2 audio tracks left out; 1 Form 2 sector cut to
      // 2048 bytes."
      for (const std::string& part : left_out) sentence += (sentence.empty() ? "" : "; ") + part;
      sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
      text += " " + sentence + ".";
    }
    // Damaged sectors get a sentence of their own after the left-out list.
    if (damaged != 0) text += " " + Count(damaged, "damaged sector", "damaged sectors") + ".";
    if (!leftovers_.empty()) text += " Removed " + leftovers_ + ".";
    return text;
  }

 private:
  // Gives window wording for the failures it knows. Checksums, refused outputs and interruption
  // fall through to the failure's own sentence.
  static std::string FailureText(const ConversionFailure& failure) {
    const std::string path = Shown(failure.path);
    switch (failure.kind) {
      case ConversionFailure::kInputNotOpened:
        // How the open failed picks the wording: a folder, a device or pipe, or else the system's
        // reason.
        if (failure.opened == File::Opened::kFolder) return path + " is a folder, not an image.";
        if (failure.opened == File::Opened::kNotAFile) {
          return path + " is a device or a pipe, not an image.";
        }
        return WithReason("Cannot open the source image", failure.reason);
      case ConversionFailure::kImageRefused:
        return WithReason("Cannot convert the image", failure.note.text);
      case ConversionFailure::kPlanRefused:
        return WithReason("Cannot convert the image", failure.reason);
      case ConversionFailure::kNothingToWrite:
        // An image whose tracks are all audio leaves the ISO writer nothing to write.
        return "The image holds audio tracks only; Morvenko makes ISO files of data tracks.";
      case ConversionFailure::kOutputIsInput:
        return "Cannot convert: the ISO file " + path + " would be the source image itself.";
      case ConversionFailure::kOutputReadOnly:
        return path + " is read-only; it was left as it is.";
      case ConversionFailure::kCannotLookAt:
      // A failed lookup of the output is worded like a failed creation.
      case ConversionFailure::kCreateOutput:
        return WithReason("Cannot create the ISO file " + path, failure.reason);
      case ConversionFailure::kNoMemory:
        return "Not enough memory to copy the image.";
      case ConversionFailure::kInputUnreadable:
      case ConversionFailure::kRead:
        return WithReason("Cannot read the source image", failure.reason);
      case ConversionFailure::kWrite:
        return WithReason("Cannot write the ISO file " + path, failure.reason);
      case ConversionFailure::kPutInPlace:
        return WithReason("Cannot put the ISO file in place as " + path, failure.reason);
      case ConversionFailure::kChecksums:
      case ConversionFailure::kOutputsRefused:
      case ConversionFailure::kInterrupted:
        break;
    }
    return failure.sentence;
  }

  StatusSink& status_;
  bool fixed_layout_ = false;
  bool addresses_from_headers_ = false;
  bool table_unusable_ = false;
  uint64_t audio_tracks_ = 0;
  IsoNotes notes_;
  std::vector<std::string> check_notes_;
  std::string leftovers_;
  std::string failure_;
};

}  // namespace

WindowOutcome ConvertNrgInWindow(const std::string& source, StatusSink& status) {
  StatusLineReport words(status);
  ConversionRequest request;
  request.image = source;
  request.readers = NrgImageReader();
  // The source path without its extension is the base the ISO writer names its file from.
  request.output_base = ReplaceExtension(source, "");
  request.writers = IsoOutputWriter();
  WindowOutcome outcome;
  // Only kDone counts as success.
  outcome.succeeded = Convert(request, words) == ConversionResult::kDone;
  outcome.status = words.Final();
  // The closing text is shown even after a failure, so the status line always ends with what
  // happened.
  status.ShowStatus(outcome.status);
  return outcome;
}
