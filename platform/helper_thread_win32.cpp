#include "platform/helper_thread.h"

#include <windows.h>

// Two auto-reset events rather than a condition variable, which Windows XP
// lacks: `go` wakes the thread for one run (or to end), `done` tells the
// caller that the run has returned.
struct HelperThread::State {
  void (*job)(void*) = nullptr;
  void* context = nullptr;
  HANDLE go = nullptr;
  HANDLE done = nullptr;
  HANDLE thread = nullptr;
  bool running = false;  // the caller's own: Run() not yet waited for
  bool quit = false;     // written before `go` is set, read after it is seen

  ~State() {
    if (done != nullptr) CloseHandle(done);
    if (go != nullptr) CloseHandle(go);
  }

  static DWORD WINAPI Loop(void* self) {
    State& state = *static_cast<State*>(self);
    while (WaitForSingleObject(state.go, INFINITE) == WAIT_OBJECT_0 && !state.quit) {
      state.job(state.context);
      SetEvent(state.done);
    }
    return 0;
  }
};

HelperThread::HelperThread() = default;

HelperThread::~HelperThread() {
  if (!state_) return;
  Wait();
  state_->quit = true;
  SetEvent(state_->go);
  WaitForSingleObject(state_->thread, INFINITE);
  CloseHandle(state_->thread);
}

bool HelperThread::Start(void (*job)(void*), void* context) {
  if (state_) return true;
  auto state = std::make_unique<State>();
  state->job = job;
  state->context = context;
  state->go = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  state->done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (state->go == nullptr || state->done == nullptr) return false;
  state->thread = CreateThread(nullptr, 0, &State::Loop, state.get(), 0, nullptr);
  if (state->thread == nullptr) return false;
  state_ = std::move(state);
  return true;
}

void HelperThread::Run() {
  state_->running = true;
  SetEvent(state_->go);
}

void HelperThread::Wait() {
  if (!state_ || !state_->running) return;
  WaitForSingleObject(state_->done, INFINITE);
  state_->running = false;
}
