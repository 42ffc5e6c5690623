/*
 * Runs a job on a second POSIX thread each time Run() asks, with one mutex and one condition
 * variable shared by both sides. Run() sets a request flag, the thread's loop clears it once the
 * job returns, and Wait() sleeps until it is clear.
 */
#include "platform/helper_thread.h"

#include <pthread.h>

struct HelperThread::State {
  void (*job)(void*) = nullptr;
  void* context = nullptr;
  pthread_t thread;
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
  bool requested = false;  // a run asked for and not yet finished
  bool quit = false;

  static void* Loop(void* self) {
    State& state = *static_cast<State*>(self);
    pthread_mutex_lock(&state.lock);
    for (;;) {
      while (!state.requested && !state.quit) pthread_cond_wait(&state.changed, &state.lock);
      // When quit comes with a run still requested, the loop runs the job first, so the
      // destructor's join also waits for a running job.
      if (!state.requested) break;  // quit, with nothing left to run
      // The lock is let go around the job, so that Run() and Wait() are not held up while it
      // works.
      pthread_mutex_unlock(&state.lock);
      state.job(state.context);
      pthread_mutex_lock(&state.lock);
      state.requested = false;
      // This is a broadcast, because the caller's Wait() sleeps on the same condition variable as
      // this loop.
      pthread_cond_broadcast(&state.changed);
    }
    pthread_mutex_unlock(&state.lock);
    return nullptr;
  }
};

HelperThread::HelperThread() = default;

HelperThread::~HelperThread() {
  if (!state_) return;
  pthread_mutex_lock(&state_->lock);
  state_->quit = true;
  pthread_cond_broadcast(&state_->changed);
  pthread_mutex_unlock(&state_->lock);
  pthread_join(state_->thread, nullptr);
  pthread_cond_destroy(&state_->changed);
  pthread_mutex_destroy(&state_->lock);
}

bool HelperThread::Start(void (*job)(void*), void* context) {
  if (state_) return true;
  auto state = std::make_unique<State>();
  state->job = job;
  state->context = context;
  if (pthread_create(&state->thread, nullptr, &State::Loop, state.get()) != 0) return false;
  state_ = std::move(state);
  return true;
}

void HelperThread::Run() {
  pthread_mutex_lock(&state_->lock);
  state_->requested = true;
  pthread_cond_broadcast(&state_->changed);
  pthread_mutex_unlock(&state_->lock);
}

void HelperThread::Wait() {
  if (!state_) return;
  pthread_mutex_lock(&state_->lock);
  while (state_->requested) pthread_cond_wait(&state_->changed, &state_->lock);
  pthread_mutex_unlock(&state_->lock);
}
