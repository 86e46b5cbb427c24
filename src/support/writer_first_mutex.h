// WriterFirstMutex: a reader-writer lock that lets a waiting writer in
// before new readers.
//
// std::shared_mutex on this platform prefers readers: while readers keep
// arriving, a writer can wait for ever. The long-lived stores are read by
// many commands and written by few, so their writers must not starve. Meets
// the standard's SharedMutex requirements, so std::unique_lock and
// std::shared_lock work with it. Not recursive: a thread that holds it for
// reading must not take it again, not even for reading, while a writer may be
// waiting.
#ifndef TARNWICK_SUPPORT_WRITER_FIRST_MUTEX_H_
#define TARNWICK_SUPPORT_WRITER_FIRST_MUTEX_H_

#include <pthread.h>

#include <cstdlib>

namespace tarnwick::support {

class WriterFirstMutex {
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

  void lock() { pthread_rwlock_wrlock(&lock_); }
  bool try_lock() { return pthread_rwlock_trywrlock(&lock_) == 0; }
  void unlock() { pthread_rwlock_unlock(&lock_); }
  void lock_shared() { pthread_rwlock_rdlock(&lock_); }
  bool try_lock_shared() { return pthread_rwlock_tryrdlock(&lock_) == 0; }
  void unlock_shared() { pthread_rwlock_unlock(&lock_); }

 private:
  pthread_rwlock_t lock_;
};

}  // namespace tarnwick::support

#endif  // TARNWICK_SUPPORT_WRITER_FIRST_MUTEX_H_
