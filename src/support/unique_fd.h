// UniqueFd: the one owner of an open file descriptor. It closes the
// descriptor when it goes away or is given another; close() closes it at a
// chosen point and says whether the close itself failed (a file written
// through it may report a lost write only there).
//
// Moves hand the descriptor over; copies do not exist. Not shared between
// threads: one owner at a time.
#ifndef TARNWICK_SUPPORT_UNIQUE_FD_H_
#define TARNWICK_SUPPORT_UNIQUE_FD_H_

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tarnwick::support {

class UniqueFd {
 public:
  UniqueFd() = default;
  // Takes `fd` over; a negative one (a failed open) is no descriptor.
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes the descriptor held (its close error ignored) and takes `fd`.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Gives the descriptor up without closing it (to an owner of another
  // kind, a DIR stream say); -1 when nothing was held.
  int release() { return std::exchange(fd_, -1); }
  // Closes and answers the close's errno (0 when it succeeded or nothing
  // was held).
  int close() {
    const int fd = std::exchange(fd_, -1);
    return fd >= 0 && ::close(fd) != 0 ? errno : 0;
  }

 private:
  int fd_ = -1;
};

}  // namespace tarnwick::support

#endif  // TARNWICK_SUPPORT_UNIQUE_FD_H_
