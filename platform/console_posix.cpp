#include <csignal>
#include <unistd.h>

#include "platform/console.h"

const char kToolName[] = "bin2iso";

bool OutputIsConsole() { return isatty(STDOUT_FILENO) == 1; }

// A terminal takes the bytes as they are: program text is UTF-8 here.
void ShowProgramTextInConsole() {}
void RestoreConsole() {}
std::string Printable(const std::string& text, StandardStream) { return text; }

// A terminal outlives the programs run in it.
bool HasOwnConsoleWindow() { return false; }

void WaitForKeyPress() {}

void LetWritesFailAtTheFileSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }
