// PriorityInheritingMutex: a mutex whose holder runs at the priority of the
// highest thread waiting for it. The audio threads that keep time run at a
// real-time priority (real_time_priority.h) and share some locks with
// ordinary threads (the main thread asking what the player holds, the SDK's
// media thread handing in packets); an ordinary holder that a busy machine
// keeps off the processor for tens of milliseconds would keep the audio
// thread waiting that long too. The holder is raised only while it holds the
// lock.
//
// A Lockable for std::lock_guard and std::unique_lock (not for
// std::condition_variable).
//
// Thread safety: as a mutex.
#pragma once

#include <pthread.h>

namespace kandro::media {

class PriorityInheritingMutex {
 public:
  PriorityInheritingMutex() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Where the system has no priority inheritance the mutex stays ordinary.
    (void)pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT);
    if (pthread_mutex_init(&mutex_, &attr) != 0) pthread_mutex_init(&mutex_, nullptr);
    pthread_mutexattr_destroy(&attr);
  }
  ~PriorityInheritingMutex() { pthread_mutex_destroy(&mutex_); }
  PriorityInheritingMutex(const PriorityInheritingMutex&) = delete;
  PriorityInheritingMutex& operator=(const PriorityInheritingMutex&) = delete;

  void lock() { pthread_mutex_lock(&mutex_); }
  bool try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }
  void unlock() { pthread_mutex_unlock(&mutex_); }

 private:
  pthread_mutex_t mutex_;
};

}  // namespace kandro::media
