#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "platform/interrupt.h"

namespace {

std::atomic<bool> catching{false};
std::atomic<bool> requested{false};

// Runs on a thread that the system starts for each event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  // Not caught, or the second request: the handlers set before this one
  // (the console's code page is put back) and then the system's end the
  // process.
  if (!catching || requested.exchange(true)) return FALSE;
  // Ctrl+C, Ctrl+Break: the process goes on until its main thread has
  // cleaned up and ends it.
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // The console window closes (or the user logs off): the system ends the
  // process as soon as this returns, or when its patience runs out. Until
  // then the main thread cleans up and ends the process itself.
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void CatchInterruptions() { catching = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0; }

void StopCatchingInterruptions() { catching = false; }

bool Interrupted() { return requested.load(std::memory_order_relaxed); }

// exit() rather than ExitProcess: what the C runtime still holds for
// standard output is written first.
void EndInterrupted() { std::exit(130); }
