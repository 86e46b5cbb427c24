// A writers' lock held by another process, as a run of the tool by the same
// user that is stuck in the middle of its write holds it: taken here, then
// handed to a child process that keeps it until the object goes away.
//
// Make one while the test process runs no other thread: the child only
// waits on a pipe and exits, as a child of a process with threads must.
#ifndef TARNWICK_TESTING_LOCK_HELD_ELSEWHERE_H_
#define TARNWICK_TESTING_LOCK_HELD_ELSEWHERE_H_

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "core/storage/writers_lock.h"

namespace tarnwick::testing {

class LockHeldElsewhere {
 public:
  LockHeldElsewhere(core::storage::LockKind kind, const std::filesystem::path& folder) {
    int lock = -1;
    if (core::storage::take_writers_lock(kind, folder, core::storage::LockMode::kExclusive,
                                         std::chrono::milliseconds(0), &lock)) {
      return;
    }
    int go[2];
    if (::pipe2(go, O_CLOEXEC) != 0) {
      ::close(lock);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      // The lock is the descriptor inherited from the parent: it stays
      // taken until this process ends, when the parent closes its end.
      ::close(go[1]);
      char byte = 0;
      while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
      }
      ::_exit(0);
    }
    ::close(go[0]);
    ::close(lock);
    if (pid_ < 0) {
      ::close(go[1]);
      return;
    }
    let_go_ = go[1];
  }
  ~LockHeldElsewhere() {
    if (pid_ <= 0) return;
    ::close(let_go_);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  LockHeldElsewhere(const LockHeldElsewhere&) = delete;
  LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;

  // Whether the child holds the lock.
  bool held() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int let_go_ = -1;
};

}  // namespace tarnwick::testing

#endif  // TARNWICK_TESTING_LOCK_HELD_ELSEWHERE_H_
