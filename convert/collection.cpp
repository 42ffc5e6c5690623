#include "convert/collection.h"

#include <algorithm>
#include <set>
#include <utility>

#include "common/path.h"
#include "common/text.h"
#include "convert/conversion.h"
#include "convert/image_kinds.h"
#include "convert/tool_report.h"
#include "convert/file_names.h"
#include "platform/file.h"

namespace {

// Passes everything on, and keeps what one image's conversion said.
class ImageReporter : public Reporter {
 public:
  explicit ImageReporter(Reporter& report) : report_(report) {}
  void Error(const std::string& text) override {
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
  return DecimalText(count) + " " + (count == 1 ? one : many);
}

}  // namespace

bool ImagesInFolder(const std::string& folder, bool recursive, std::vector<std::string>* images) {
  std::vector<std::string> names;
  if (!ListFolder(folder, &names)) return false;
  std::sort(names.begin(), names.end());
  const std::string prefix = AsFolder(folder);
  std::vector<std::string> found, data_files, subfolders;
  std::set<std::string> named;  // the data files that a descriptor here names
  for (const std::string& name : names) {
    const std::string path = prefix + name;
    if (IsFolder(path)) {
      subfolders.push_back(path);
      continue;
    }
    switch (FolderRoleOf(path)) {
      case FolderRole::kDescriptor:
        found.push_back(path);
        for (const std::string& file : FilesOfImage(path, AllImageReaders()))
          named.insert(UpperCase(NameOf(file)));
        break;
      case FolderRole::kDataFile:
        data_files.push_back(path);
        break;
      case FolderRole::kNone:
        break;
    }
  }
  // Names compare without regard to case: a sheet may name its BIN so.
  for (const std::string& path : data_files) {
    if (named.count(UpperCase(NameOf(path))) == 0) found.push_back(path);
  }
  std::sort(found.begin(), found.end());
  images->insert(images->end(), found.begin(), found.end());
  for (const std::string& subfolder : subfolders) {
    if (recursive && !ImagesInFolder(subfolder, true, images)) return false;
  }
  return true;
}

int ConvertChecked(const ImageToConvert& image, const ImageChecks& checks, Reporter& report) {
  std::vector<ImageFile> files;
  ConvertOptions options;
  options.write = checks.write;
  if (checks.hash_lines || checks.dat != nullptr) options.hashes = &files;
  const int status = ConvertImage(image.path, image.output_folder, report, options);
  if (status != kExitOk) return status;
  if (checks.hash_lines) {
    for (const ImageFile& file : files) report.Line(DatLine(file.name, file.digests));
  }
  if (checks.dat == nullptr) return status;
  const DatVerdict verdict = checks.dat->Match(files);
  report.Line(Shown(NameOf(image.path)) + ": " + verdict.sentence);
  const bool matched = verdict.kind == DatVerdict::Kind::kVerified;
  return matched || !checks.require_match ? status : kExitMismatch;
}

int ConvertImages(const std::vector<ImageToConvert>& images, const ImageChecks& checks,
                  Reporter& report) {
  int worst = kExitOk;
  size_t converted = 0, warned = 0;
  std::vector<std::string> failed;
  // Where each image's outputs go: two images of one name there would
  // write over each other's.
  std::set<std::pair<std::string, std::string>> bases;
  size_t done = 0;
  for (const ImageToConvert& image : images) {
    ++done;
    report.Line("[" + DecimalText(done) + "/" + DecimalText(images.size()) + "] " +
                Shown(NameOf(image.path)));
    ImageReporter said(report);
    const std::string folder =
        image.output_folder.empty() ? FolderOf(image.path) : AsFolder(image.output_folder);
    int status;
    if (!bases.insert({UpperCase(folder), UpperCase(OutputBase(image.path))}).second) {
      said.Error(Shown(image.path) + ": its outputs would take the names of those of an image " +
                 "converted before it; it was left as it is");
      status = kExitBadInput;
    } else {
      status = ConvertChecked(image, checks, said);
    }
    if (status != kExitOk) {
      failed.push_back(Shown(NameOf(image.path)) + " (" + Why(image.path, said.first_error()) +
                       ")");
    } else if (said.warned()) {
      ++warned;
    } else {
      ++converted;
    }
    worst = std::max(worst, status);
    if (said.disk_full()) {
      report.Error("the disk is full: the images after " + Shown(NameOf(image.path)) +
                   " were not converted");
      break;
    }
  }
  std::string summary = Count(images.size(), "image", "images") + ": " + DecimalText(converted) +
                        " converted, " + DecimalText(warned) + " with warnings, " +
                        DecimalText(failed.size()) + " failed";
  for (size_t i = 0; i < failed.size(); ++i) summary += (i == 0 ? ": " : ", ") + failed[i];
  report.Line(summary);
  return worst;
}
