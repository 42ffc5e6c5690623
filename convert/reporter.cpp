#include "convert/reporter.h"

#include "common/text.h"

int Reporter::SystemError(const std::string& what, int status) {
  if (DiskIsFull()) NoteDiskFull();
  Error(WithReason(what, SystemErrorText()));
  return status;
}

int OpenInput(File& file, const std::string& path, Reporter& report) {
  return OpenedInput(file.OpenForReading(path), path, report);
}

int OpenedInput(File::Opened opened, const std::string& path, Reporter& report) {
  if (opened == File::Opened::kYes) return kExitOk;
  bool bad_input = false;
  report.Error(WhyNotOpened(opened, path, &bad_input));
  return bad_input ? kExitBadInput : kExitIoFailure;
}

int ReaderOutcome(ReadResult result, const std::string& problem, const std::string& image,
                  const std::string& data_file, Reporter& report) {
  switch (result) {
    case ReadResult::kRead:
      return kExitOk;
    case ReadResult::kRefused:
      report.Error(Shown(image) + ": " + Shown(problem));
      return kExitBadInput;
    case ReadResult::kReadFailed:
      break;
  }
  return report.SystemError("cannot read " + Shown(data_file));
}

int ReportRead(ReadResult result, const std::string& problem, Reporter& report) {
  if (result == ReadResult::kRead) return kExitOk;
  report.Error(problem);
  return result == ReadResult::kRefused ? kExitBadInput : kExitIoFailure;
}

int ReadSmallFile(File& file, const std::string& path, uint64_t largest, const std::string& kind,
                  std::string* text, Reporter& report) {
  std::string block(65536, '\0');
  text->clear();
  for (;;) {
    size_t delivered = 0;
    if (!file.Read(&block[0], block.size(), &delivered)) {
      return report.SystemError("cannot read " + Shown(path));
    }
    if (delivered == 0) return kExitOk;
    text->append(block, 0, delivered);
    if (text->size() > largest) {
      report.Error(Shown(path) + " is larger than " + DecimalText(largest / 1048576) +
                   " MiB, too large for " + kind);
      return kExitBadInput;
    }
  }
}

int CreateOutput(PendingFile& output, const std::string& path, Reporter& report) {
  std::string reason;
  switch (output.Create(path, &reason)) {
    case PendingFile::Created::kYes:
      break;
    case PendingFile::Created::kReadOnly:
      report.Error(Shown(path) + " is read-only; it was left as it is");
      return kExitBadInput;
    case PendingFile::Created::kFailed:
      report.Error(WithReason("cannot create " + Shown(path), reason));
      return kExitIoFailure;
  }
  if (!output.Leftovers().empty()) {
    report.Warning("removed " + output.Leftovers() + " for " + Shown(path));
  }
  return kExitOk;
}
