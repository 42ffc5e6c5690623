/*
 * Maps the processor count, the monitor and the work threads onto sysconf, one pthread mutex with
 * one condition variable, and pthread_create and pthread_join. Start stores body and context in
 * the shared State and hands that State to every thread it creates, which calls body once. Join
 * waits for each created thread and empties the list, so the destructor's Join after an explicit
 * one waits for nothing.
 */
#include "platform/work_threads.h"

#include <pthread.h>
#include <unistd.h>

#include <vector>

unsigned ProcessorCount() {
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf answers -1 when it cannot tell; that and 0 both become 1.
  return count < 1 ? 1 : static_cast<unsigned>(count);
}

struct Monitor::State {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
};

Monitor::Monitor() : state_(std::make_unique<State>()) {}

Monitor::~Monitor() {
  pthread_cond_destroy(&state_->changed);
  pthread_mutex_destroy(&state_->lock);
}

void Monitor::Lock() { pthread_mutex_lock(&state_->lock); }

void Monitor::Unlock() { pthread_mutex_unlock(&state_->lock); }

void Monitor::Wait() { pthread_cond_wait(&state_->changed, &state_->lock); }

void Monitor::NotifyAll() { pthread_cond_broadcast(&state_->changed); }

struct WorkThreads::State {
  void (*body)(void*) = nullptr;
  void* context = nullptr;
  std::vector<pthread_t> threads;

  static void* Run(void* self) {
    const State& state = *static_cast<State*>(self);
    state.body(state.context);
    return nullptr;
  }
};

WorkThreads::WorkThreads() : state_(std::make_unique<State>()) {}

WorkThreads::~WorkThreads() { Join(); }

unsigned WorkThreads::Start(unsigned count, void (*body)(void*), void* context) {
  state_->body = body;
  state_->context = context;
  for (unsigned i = 0; i < count; ++i) {
    pthread_t thread;
    // The first failure stops the loop: threads already created keep running and are counted in
    // the result, and later ones are not tried.
    if (pthread_create(&thread, nullptr, &State::Run, state_.get()) != 0) break;
    state_->threads.push_back(thread);
  }
  return static_cast<unsigned>(state_->threads.size());
}

void WorkThreads::Join() {
  for (pthread_t thread : state_->threads) pthread_join(thread, nullptr);
  state_->threads.clear();
}
