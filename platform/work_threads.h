// Threads that share work with the caller's, and the lock they share it
// under: POSIX threads (work_threads_posix.cpp); Win32 threads, a critical
// section and an event for each waiter (work_threads_win32.cpp), all of
// which Windows XP has, unlike condition variables.
#pragma once

#include <memory>

// How many processors the system gives the program; at least 1.
unsigned ProcessorCount();

// A lock with a signal: a thread that holds the lock may wait for what
// another changes under it, and that one wakes all who wait.
class Monitor {
 public:
  Monitor();
  ~Monitor();
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  void Lock();
  void Unlock();
  // With the lock held: lets it go, sleeps until NotifyAll, and takes it
  // again. It may also return without a NotifyAll: callers wait in a loop
  // that checks what they wait for.
  void Wait();
  // With the lock held: wakes every thread that waits.
  void NotifyAll();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Holds a monitor's lock for a scope.
class Locked {
 public:
  explicit Locked(Monitor& monitor) : monitor_(monitor) { monitor_.Lock(); }
  ~Locked() { monitor_.Unlock(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  Monitor& monitor_;
};

// Threads that each run `body(context)` once, until it returns.
class WorkThreads {
 public:
  WorkThreads();
  // Waits for the threads that still run.
  ~WorkThreads();
  WorkThreads(const WorkThreads&) = delete;
  WorkThreads& operator=(const WorkThreads&) = delete;

  // Starts up to `count` threads; returns how many the system started,
  // which may be fewer, or none (then the caller does the work alone).
  unsigned Start(unsigned count, void (*body)(void*), void* context);
  // Returns once every thread started has returned.
  void Join();

 private:
  struct State;
  std::unique_ptr<State> state_;
};
