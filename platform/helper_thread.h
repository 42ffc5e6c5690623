// One thread beside the caller's that runs a job on request, so that the
// caller can go on with its own share of some work meanwhile: POSIX threads
// (helper_thread_posix.cpp), Win32 threads and events (helper_thread_win32.cpp).
// The job's data is the caller's until Run(), the job's until Wait() returns.
#pragma once

#include <memory>

class HelperThread {
 public:
  HelperThread();
  // Waits for a job that is still running, then ends the thread.
  ~HelperThread();
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;

  // Starts the thread, which calls `job(context)` once for each Run(); false
  // when the system cannot start one (the caller then does the job itself).
  bool Start(void (*job)(void*), void* context);
  bool started() const { return state_ != nullptr; }
  // Has the thread run the job once. The run before must have been waited for.
  void Run();
  // Returns once the job that Run() started has returned; at once when none
  // was started.
  void Wait();

 private:
  struct State;
  std::unique_ptr<State> state_;
};
