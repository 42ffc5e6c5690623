#include "convert/reporter.h"

#include "common/text.h"
#include "platform/file.h"

int Reporter::SystemError(const std::string& what, int status) {
  Error(WithReason(what, SystemErrorText()));
  return status;
}
