// What both systems' interruptions share: the outputs they left unwritten.
#include "platform/interrupt.h"

namespace {

// Only the thread that writes outputs touches it.
std::vector<std::string> unwritten_outputs;

}  // namespace

void NoteUnwrittenOutput(const std::string& path) { unwritten_outputs.push_back(path); }

const std::vector<std::string>& UnwrittenOutputs() { return unwritten_outputs; }
