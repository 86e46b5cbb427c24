#include "cli/standard_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tarnwick::cli {
namespace {

bool closed_at_start = false;

}  // namespace

void hold_standard_input() {
  if (::fcntl(STDIN_FILENO, F_GETFD) != -1 || errno != EBADF) return;
  closed_at_start = true;
  // The lowest free number is 0, so the open takes it. Should it fail, no
  // file is held there, and nothing can be done about it here.
  const int fd = ::open("/dev/null", O_RDONLY);
  if (fd > STDIN_FILENO) ::close(fd);
}

bool standard_input_was_closed() { return closed_at_start; }

}  // namespace tarnwick::cli
