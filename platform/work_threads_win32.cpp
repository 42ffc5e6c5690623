#include "platform/work_threads.h"

#include <windows.h>

#include <vector>

unsigned ProcessorCount() {
  SYSTEM_INFO info = {};
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors < 1 ? 1 : static_cast<unsigned>(info.dwNumberOfProcessors);
}

// Each waiter sleeps on an auto-reset event of its own, which it puts in
// the list of waiters under the lock; NotifyAll sets every listed event
// and empties the list. A waiter is listed before it lets the lock go, so
// no notice is lost. Events are kept for the next waits.
struct Monitor::State {
  CRITICAL_SECTION lock;
  std::vector<HANDLE> waiters;
  std::vector<HANDLE> spare;
};

Monitor::Monitor() : state_(std::make_unique<State>()) { InitializeCriticalSection(&state_->lock); }

Monitor::~Monitor() {
  for (HANDLE event : state_->spare) CloseHandle(event);
  DeleteCriticalSection(&state_->lock);
}

void Monitor::Lock() { EnterCriticalSection(&state_->lock); }

void Monitor::Unlock() { LeaveCriticalSection(&state_->lock); }

void Monitor::Wait() {
  State& state = *state_;
  HANDLE event = nullptr;
  if (!state.spare.empty()) {
    event = state.spare.back();
    state.spare.pop_back();
  } else {
    event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  }
  if (event == nullptr) {
    // Without an event, a short sleep stands for the wait: the caller
    // checks again what it waits for.
    LeaveCriticalSection(&state.lock);
    Sleep(1);
    EnterCriticalSection(&state.lock);
    return;
  }
  state.waiters.push_back(event);
  LeaveCriticalSection(&state.lock);
  WaitForSingleObject(event, INFINITE);
  EnterCriticalSection(&state.lock);
  state.spare.push_back(event);
}

void Monitor::NotifyAll() {
  for (HANDLE event : state_->waiters) SetEvent(event);
  state_->waiters.clear();
}

struct WorkThreads::State {
  void (*body)(void*) = nullptr;
  void* context = nullptr;
  std::vector<HANDLE> threads;

  static DWORD WINAPI Run(void* self) {
    const State& state = *static_cast<State*>(self);
    state.body(state.context);
    return 0;
  }
};

WorkThreads::WorkThreads() : state_(std::make_unique<State>()) {}

WorkThreads::~WorkThreads() { Join(); }

unsigned WorkThreads::Start(unsigned count, void (*body)(void*), void* context) {
  state_->body = body;
  state_->context = context;
  for (unsigned i = 0; i < count; ++i) {
    HANDLE thread = CreateThread(nullptr, 0, &State::Run, state_.get(), 0, nullptr);
    if (thread == nullptr) break;
    state_->threads.push_back(thread);
  }
  return static_cast<unsigned>(state_->threads.size());
}

void WorkThreads::Join() {
  for (HANDLE thread : state_->threads) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  state_->threads.clear();
}
