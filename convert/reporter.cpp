/*
 * Turns failures into reported lines and exit codes; a system error also notes a full disk, so a
 * run of many images can stop.
 */
#include "convert/reporter.h"

#include "common/text.h"
#include "platform/file.h"

int Reporter::SystemError(const std::string& what, int status) {
  if (DiskIsFull()) NoteDiskFull();
  Error(WithReason(what, SystemErrorText()));
  return status;
}

int ReportRead(ReadResult result, const std::string& problem, Reporter& report) {
  if (result == ReadResult::kRead) return kExitOk;
  report.Error(problem);
  return result == ReadResult::kRefused ? kExitBadInput : kExitIoFailure;
}
