// WriterFirstMutex: a reader-writer lock that lets a waiting writer in
// before new readers.
//
// std::shared_mutex on this platform prefers readers: while readers keep
// arriving, a writer can wait for ever. The long-lived stores are read by
// many commands and written by few, so their writers must not starve. Meets
// the standard's SharedMutex requirements, so std::unique_lock and
// std::shared_lock work with it; WriterLock and ReaderLock below are the
// scoped locks clang's lock analysis follows (support/mutex.h). Not
// recursive: a thread that holds it for
// reading must not take it again, not even for reading, while a writer may be
// waiting.
#ifndef TARNWICK_SUPPORT_WRITER_FIRST_MUTEX_H_
#define TARNWICK_SUPPORT_WRITER_FIRST_MUTEX_H_

#include <pthread.h>

#include <cstdlib>

#include "support/mutex.h"

namespace tarnwick::support {

class TW_CAPABILITY("mutex") WriterFirstMutex {
 public:
  WriterFirstMutex() {
    pthread_rwlockattr_t attributes;
    pthread_rwlockattr_init(&attributes);
    pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    if (pthread_rwlock_init(&lock_, &attributes) != 0) std::abort();
    pthread_rwlockattr_destroy(&attributes);
  }
  ~WriterFirstMutex() { pthread_rwlock_destroy(&lock_); }
  WriterFirstMutex(const WriterFirstMutex&) = delete;
  WriterFirstMutex& operator=(const WriterFirstMutex&) = delete;

  void lock() TW_ACQUIRE() { pthread_rwlock_wrlock(&lock_); }
  bool try_lock() TW_TRY_ACQUIRE(true) { return pthread_rwlock_trywrlock(&lock_) == 0; }
  void unlock() TW_RELEASE() { pthread_rwlock_unlock(&lock_); }
  void lock_shared() TW_ACQUIRE_SHARED() { pthread_rwlock_rdlock(&lock_); }
  bool try_lock_shared() TW_TRY_ACQUIRE_SHARED(true) { return pthread_rwlock_tryrdlock(&lock_) == 0; }
  void unlock_shared() TW_RELEASE_SHARED() { pthread_rwlock_unlock(&lock_); }

 private:
  pthread_rwlock_t lock_;
};

// Holds `mutex` for writing from construction to destruction.
class TW_SCOPED_CAPABILITY WriterLock {
 public:
  explicit WriterLock(WriterFirstMutex& mutex) TW_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~WriterLock() TW_RELEASE() { mutex_.unlock(); }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

 private:
  WriterFirstMutex& mutex_;
};

// Holds `mutex` for reading from construction to destruction.
class TW_SCOPED_CAPABILITY ReaderLock {
 public:
  explicit ReaderLock(WriterFirstMutex& mutex) TW_ACQUIRE_SHARED(mutex) : mutex_(mutex) { mutex_.lock_shared(); }
  ~ReaderLock() TW_RELEASE() { mutex_.unlock_shared(); }
  ReaderLock(const ReaderLock&) = delete;
  ReaderLock& operator=(const ReaderLock&) = delete;

 private:
  WriterFirstMutex& mutex_;
};

}  // namespace tarnwick::support

#endif  // TARNWICK_SUPPORT_WRITER_FIRST_MUTEX_H_
