// Mutex and MutexLock: std::mutex and its scoped lock, told to the compiler
// as a capability, so that clang checks the lock discipline the comments
// used to state: a member marked TW_GUARDED_BY(m) is only touched with m
// held, a function marked TW_REQUIRES(m) only called with m held.
//
//   support::Mutex mutex_;
//   int count_ TW_GUARDED_BY(mutex_) = 0;
//   void bump_locked() TW_REQUIRES(mutex_);
//   ...
//   support::MutexLock lock(mutex_);
//   lock.wait(ready_, [this]() TW_REQUIRES(mutex_) { return count_ > 0; });
//
// SharedMutex is std::shared_mutex, a readers-writer lock, with its scoped
// locks ExclusiveLock and SharedLock. support/writer_first_mutex.h adds the
// readers-writer lock that lets a waiting writer in first, and its two
// scoped locks, WriterLock and ReaderLock.
//
// The check is clang's -Wthread-safety (scripts/check-thread-safety.sh runs
// it over every file that reaches this header or that one); for GCC the macros are
// empty and the types are the standard ones under other names. A waiting
// predicate is checked as a function of its own, so it says with
// TW_REQUIRES that it runs with the lock held.
#ifndef TARNWICK_SUPPORT_MUTEX_H_
#define TARNWICK_SUPPORT_MUTEX_H_

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <utility>

#if defined(__clang__)
#define TW_THREAD_ANNOTATION_(x) __attribute__((x))
#else
#define TW_THREAD_ANNOTATION_(x)
#endif

#define TW_CAPABILITY(name) TW_THREAD_ANNOTATION_(capability(name))
#define TW_SCOPED_CAPABILITY TW_THREAD_ANNOTATION_(scoped_lockable)
#define TW_GUARDED_BY(m) TW_THREAD_ANNOTATION_(guarded_by(m))
#define TW_PT_GUARDED_BY(m) TW_THREAD_ANNOTATION_(pt_guarded_by(m))
#define TW_REQUIRES(...) TW_THREAD_ANNOTATION_(requires_capability(__VA_ARGS__))
#define TW_REQUIRES_SHARED(...) TW_THREAD_ANNOTATION_(requires_shared_capability(__VA_ARGS__))
#define TW_EXCLUDES(...) TW_THREAD_ANNOTATION_(locks_excluded(__VA_ARGS__))
#define TW_ACQUIRE(...) TW_THREAD_ANNOTATION_(acquire_capability(__VA_ARGS__))
#define TW_RELEASE(...) TW_THREAD_ANNOTATION_(release_capability(__VA_ARGS__))
#define TW_TRY_ACQUIRE(...) TW_THREAD_ANNOTATION_(try_acquire_capability(__VA_ARGS__))
#define TW_ACQUIRE_SHARED(...) TW_THREAD_ANNOTATION_(acquire_shared_capability(__VA_ARGS__))
#define TW_RELEASE_SHARED(...) TW_THREAD_ANNOTATION_(release_shared_capability(__VA_ARGS__))
#define TW_TRY_ACQUIRE_SHARED(...) TW_THREAD_ANNOTATION_(try_acquire_shared_capability(__VA_ARGS__))
#define TW_ACQUIRED_BEFORE(...) TW_THREAD_ANNOTATION_(acquired_before(__VA_ARGS__))
#define TW_ACQUIRED_AFTER(...) TW_THREAD_ANNOTATION_(acquired_after(__VA_ARGS__))
#define TW_NO_THREAD_SAFETY_ANALYSIS TW_THREAD_ANNOTATION_(no_thread_safety_analysis)

namespace tarnwick::support {

class TW_CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() TW_ACQUIRE() { mutex_.lock(); }
  void unlock() TW_RELEASE() { mutex_.unlock(); }
  bool try_lock() TW_TRY_ACQUIRE(true) { return mutex_.try_lock(); }

 private:
  friend class MutexLock;
  std::mutex mutex_;
};

// Holds `mutex` from construction to destruction, unless given up for a
// while with unlock() (and taken again with lock()); waits on a condition
// variable with it (the lock is given up while waiting and held again when
// the wait returns, as std::condition_variable does).
class TW_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) TW_ACQUIRE(mutex) : lock_(mutex.mutex_) {}
  ~MutexLock() TW_RELEASE() {}
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void unlock() TW_RELEASE() { lock_.unlock(); }
  void lock() TW_ACQUIRE() { lock_.lock(); }

  void wait(std::condition_variable& condition) { condition.wait(lock_); }
  template <typename Predicate>
  void wait(std::condition_variable& condition, Predicate&& ready) {
    condition.wait(lock_, std::forward<Predicate>(ready));
  }
  template <typename Rep, typename Period, typename Predicate>
  bool wait_for(std::condition_variable& condition, const std::chrono::duration<Rep, Period>& limit,
                Predicate&& ready) {
    return condition.wait_for(lock_, limit, std::forward<Predicate>(ready));
  }
  template <typename Clock, typename Duration, typename Predicate>
  bool wait_until(std::condition_variable& condition, const std::chrono::time_point<Clock, Duration>& deadline,
                  Predicate&& ready) {
    return condition.wait_until(lock_, deadline, std::forward<Predicate>(ready));
  }
  template <typename Clock, typename Duration>
  std::cv_status wait_until(std::condition_variable& condition,
                            const std::chrono::time_point<Clock, Duration>& deadline) {
    return condition.wait_until(lock_, deadline);
  }

 private:
  std::unique_lock<std::mutex> lock_;
};

// std::shared_mutex: many readers at once or one writer. On this platform
// it lets new readers in while a writer waits, so a thread that holds it
// for reading may take it for reading again.
class TW_CAPABILITY("mutex") SharedMutex {
 public:
  SharedMutex() = default;
  SharedMutex(const SharedMutex&) = delete;
  SharedMutex& operator=(const SharedMutex&) = delete;

  void lock() TW_ACQUIRE() { mutex_.lock(); }
  void unlock() TW_RELEASE() { mutex_.unlock(); }
  void lock_shared() TW_ACQUIRE_SHARED() { mutex_.lock_shared(); }
  void unlock_shared() TW_RELEASE_SHARED() { mutex_.unlock_shared(); }

 private:
  std::shared_mutex mutex_;
};

// Holds `mutex` for writing from construction to destruction.
class TW_SCOPED_CAPABILITY ExclusiveLock {
 public:
  explicit ExclusiveLock(SharedMutex& mutex) TW_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~ExclusiveLock() TW_RELEASE() { mutex_.unlock(); }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

 private:
  SharedMutex& mutex_;
};

// Holds `mutex` for reading from construction to destruction.
class TW_SCOPED_CAPABILITY SharedLock {
 public:
  explicit SharedLock(SharedMutex& mutex) TW_ACQUIRE_SHARED(mutex) : mutex_(mutex) { mutex_.lock_shared(); }
  ~SharedLock() TW_RELEASE() { mutex_.unlock_shared(); }
  SharedLock(const SharedLock&) = delete;
  SharedLock& operator=(const SharedLock&) = delete;

 private:
  SharedMutex& mutex_;
};

}  // namespace tarnwick::support

#endif  // TARNWICK_SUPPORT_MUTEX_H_
