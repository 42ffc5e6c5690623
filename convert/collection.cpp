/*
 * Converts a list of images one after another and sums up what became of them. ConvertChecked runs
 * one image's conversion, then prints a DAT line for each of its files and the DAT's verdict when
 * a run asks for them. ConvertImages hands each conversion an ImageReporter, which passes
 * everything on but remembers whether the image warned and what its first error was. It tallies
 * converted, warned and failed images into a closing line. All images share one RunOutputs, which
 * is told every image's path before the first conversion starts.
 */
#include "convert/collection.h"

#include <algorithm>
#include <set>
#include <utility>

#include "common/path.h"
#include "common/text.h"
#include "convert/conversion.h"
#include "convert/file_names.h"
#include "convert/image_kinds.h"
#include "convert/tool_report.h"
#include "platform/file.h"
#include "platform/interrupt.h"
#include "platform/pending_file.h"

namespace {

// Passes everything on, and keeps what one image's conversion said.
class ImageReporter : public Reporter {
 public:
  explicit ImageReporter(Reporter& report) : report_(report) {}
  void Error(const std::string& text) override {
    // Only the first error is kept for the summary; later ones are still passed on.
    if (first_error_.empty()) first_error_ = text;
    report_.Error(text);
  }
  void Warning(const std::string& text) override {
    warned_ = true;
    report_.Warning(text);
  }
  void Note(const std::string& text) override { report_.Note(text); }
  void Progress(const std::string& output, int percent) override {
    report_.Progress(output, percent);
  }
  bool ShowsProgress() const override { return report_.ShowsProgress(); }
  void Line(const std::string& text) override { report_.Line(text); }

  bool warned() const { return warned_; }
  const std::string& first_error() const { return first_error_; }

 private:
  Reporter& report_;
  bool warned_ = false;
  std::string first_error_;
};

// Why an image failed, in a few words: its first error without the name
// of the image, which the summary gives already; an error that merely
// starts with the same letters keeps them.
std::string Why(const std::string& path, const std::string& error) {
  const std::string shown = Shown(path);
  if (error.rfind(shown, 0) != 0 ||
      (error.size() > shown.size() && error[shown.size()] != ':' && error[shown.size()] != ' ')) {
    return error;
  }
  std::string why = error.substr(shown.size());
  if (why.rfind(": ", 0) == 0) why = why.substr(2);
  while (!why.empty() && why[0] == ' ') why = why.substr(1);
  return why;
}

std::string Count(size_t count, const char* one, const char* many) {
  // Count(1, "image", "images") gives "1 image"; Count(3, ...) gives "3 images".
  return DecimalText(count) + " " + (count == 1 ? one : many);
}

}  // namespace

int ConvertChecked(const ImageToConvert& image, const ImageChecks& checks, Reporter& report,
                   RunOutputs* run) {
  std::vector<ImageFile> files;
  ConvertOptions options;
  options.write = checks.write;
  options.reading = checks.reading;
  options.run = run;
  options.rip = checks.rip;
  // The file list is filled only when hash lines or a DAT check will read it.
  if (checks.hash_lines || checks.dat != nullptr) options.hashes = &files;
  const int status = ConvertImage(image.path, image.output_folder, report, options);
  // A failed conversion skips the hash lines and the DAT check, and its status is returned
  // unchanged.
  if (status != kExitOk) return status;
  if (checks.hash_lines) {
    for (const ImageFile& file : files) report.Line(DatLine(file.name, file.digests));
  }
  if (checks.dat == nullptr) return status;
  const DatVerdict verdict = checks.dat->Match(files);
  report.Line(Shown(NameOf(image.path)) + ": " + verdict.sentence);
  const bool matched = verdict.kind == DatVerdict::Kind::kVerified;
  // Without require_match, a mismatch is only reported, and the conversion's status stands.
  return matched || !checks.require_match ? status : kExitMismatch;
}

int ConvertImages(const std::vector<ImageToConvert>& images, const ImageChecks& checks,
                  Reporter& report) {
  int worst = kExitOk;
  size_t converted = 0, warned = 0;
  std::vector<std::string> failed;
  RunOutputs run;
  // Every image's path is registered before any conversion, as the run's checks of outputs against
  // inputs need.
  for (const ImageToConvert& image : images) run.Reads(image.path);
  const LeftoverSearch leftovers;
  size_t done = 0, left = 0;
  for (const ImageToConvert& image : images) {
    if (Interrupted()) {
      // Interrupted before this image started, so this image and every one after it are counted as
      // left.
      left = images.size() - done;
      break;
    }
    ++done;
    const std::string shown = Shown(image.shown.empty() ? image.path : image.shown);
    report.Line("[" + DecimalText(done) + "/" + DecimalText(images.size()) + "] " + shown);
    ImageReporter said(report);
    const int status = ConvertChecked(image, checks, said, &run);
    if (status != kExitOk) {
      failed.push_back(shown + " (" + Why(image.path, said.first_error()) + ")");
    } else if (said.warned()) {
      ++warned;
    } else {
      ++converted;
    }
    // The larger exit code is taken as the worse one.
    worst = std::max(worst, status);
    if (Interrupted()) {
      // A failed image interrupted partway counts as not converted. Example: 12 images, the 5th
      // fails and then the run is interrupted: 12 - 5 + 1 = 8 left.
      left = images.size() - done + (status == kExitOk ? 0 : 1);
      break;
    }
    if (said.disk_full()) {
      report.Error("the disk is full: the images after " + shown + " were not converted");
      break;
    }
  }
  // An interrupted run ends with the InterruptedText line instead of the summary.
  if (Interrupted()) {
    report.Line(InterruptedText(left));
    return worst;
  }
  std::string summary = Count(images.size(), "image", "images") + ": " + DecimalText(converted) +
                        " converted, " + DecimalText(warned) + " with warnings, " +
                        DecimalText(failed.size()) + " failed";
  for (size_t i = 0; i < failed.size(); ++i) summary += (i == 0 ? ": " : ", ") + failed[i];
  report.Line(summary);
  return worst;
}

std::string InterruptedText(size_t images_left) {
  std::string said;
  const std::vector<std::string>& unwritten = UnwrittenOutputs();
  for (size_t i = 0; i < unwritten.size(); ++i) {
    // Names are joined with commas and a final "and": three outputs a, b, c give "a, b and c".
    said += (i == 0 ? "" : i + 1 == unwritten.size() ? " and " : ", ") + Shown(unwritten[i]);
  }
  if (!unwritten.empty()) said += unwritten.size() == 1 ? " was not written" : " were not written";
  if (images_left != 0) {
    said += (said.empty() ? "" : "; ") + Count(images_left, "image was", "images were") +
            " not converted";
  }
  return said.empty() ? "interrupted" : "interrupted: " + said;
}
