#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iterator>

#include "platform/interrupt.h"

namespace {

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Those of kSignals whose handler CatchInterruptions set.
bool caught[std::size(kSignals)];

// The signal that asked the run to end; 0 while none has.
std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler sets it");

void SetAction(int signal_number, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // System calls that the signal breaks into go on; the flag is looked at
  // between them.
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

// Only what is safe in a signal handler: an atomic, sigaction and raise.
void OnSignal(int signal_number) {
  int none = 0;
  if (requested.compare_exchange_strong(none, signal_number)) return;
  // The second request: the signal, blocked while this runs, ends the
  // process by its default action as soon as this returns.
  SetAction(signal_number, SIG_DFL);
  raise(signal_number);
}

}  // namespace

void CatchInterruptions() {
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    struct sigaction before;
    if (sigaction(kSignals[i], nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    SetAction(kSignals[i], OnSignal);
    caught[i] = true;
  }
}

void StopCatchingInterruptions() {
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (caught[i]) SetAction(kSignals[i], SIG_DFL);
    caught[i] = false;
  }
}

bool Interrupted() { return requested.load(std::memory_order_relaxed) != 0; }

void EndInterrupted() {
  const int signal_number = requested;
  std::fflush(nullptr);
  SetAction(signal_number, SIG_DFL);
  raise(signal_number);
  _exit(128 + signal_number);  // where the signal does not end the process
}
