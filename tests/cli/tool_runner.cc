#include "tool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::testing {

namespace {

// The child of a process with threads may call only what is safe in a signal
// handler until it has exec'd: another thread may have held the allocator's
// lock at the fork, and it is not there to let go of it. So everything the
// child needs is made before the fork, and it only writes and exits here.
[[noreturn]] void child_fail(const char* what) {
  const int error = errno;
  char digits[16];
  int at = sizeof digits;
  int n = error;
  do {
    digits[--at] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 && at > 0);
  auto say = [](const char* text, size_t size) { [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, text, size); };
  say("tool runner: ", 13);
  say(what, std::strlen(what));
  say(" failed, errno ", 15);
  say(digits + at, sizeof digits - static_cast<size_t>(at));
  say("\n", 1);
  _exit(127);
}

// The child's environment: this process's own, with `changes` made.
std::vector<std::string> child_environment(const std::map<std::string, std::optional<std::string>>& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    std::string_view name = text.substr(0, text.find('='));
    if (!changes.contains(std::string(name))) entries.emplace_back(text);
  }
  for (const auto& [name, value] : changes) {
    if (value) entries.push_back(name + "=" + *value);
  }
  return entries;
}

// `program` looked up along the PATH the child will have, as execvp would.
std::string find_on_path(const std::string& program, const std::vector<std::string>& environment) {
  if (program.find('/') != std::string::npos) return program;
  std::string_view path = "/usr/local/bin:/usr/bin:/bin";
  for (const std::string& entry : environment) {
    if (entry.starts_with("PATH=")) path = std::string_view(entry).substr(5);
  }
  while (!path.empty()) {
    const size_t colon = path.find(':');
    std::string folder(path.substr(0, colon));
    path = colon == std::string_view::npos ? std::string_view() : path.substr(colon + 1);
    std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return program;
}

// Collects the child's output while writing `input` to its standard input
// (in_fd, closed once all is written or the child stops reading).
void drain(int out_fd, int err_fd, int in_fd, std::string_view input, std::string& out, std::string& err) {
  pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {in_fd, POLLOUT, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_count = (out_fd >= 0) + (err_fd >= 0);
  if (in_fd >= 0 && input.empty()) close(in_fd), fds[2].fd = -1;
  char buffer[4096];
  while (open_count > 0 || fds[2].fd >= 0) {
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
    if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLHUP | POLLERR)) != 0) {
      ssize_t n = write(fds[2].fd, input.data(), input.size());
      if (n > 0) input.remove_prefix(static_cast<size_t>(n));
      if (input.empty() || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        close(fds[2].fd);  // all written, or the child has stopped reading (EPIPE)
        fds[2].fd = -1;
      }
    }
  }
  if (fds[2].fd >= 0) close(fds[2].fd);
}

}  // namespace

std::filesystem::path tool_path() { return TARNWICK_CLI_BINARY; }

ToolRun run_tool(const std::vector<std::string>& args, const ToolOptions& options) {
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) std::abort();
  if (options.close_out) close(out_pipe[0]), out_pipe[0] = -1;
  if (options.close_err) close(err_pipe[0]), err_pipe[0] = -1;
  int in_pipe[2] = {-1, -1};
  if (options.input) {
    // A child that stops reading must give this process EPIPE, not end it.
    static std::once_flag ignore_broken_pipes;
    std::call_once(ignore_broken_pipes, [] { signal(SIGPIPE, SIG_IGN); });
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || fcntl(in_pipe[1], F_SETFL, O_NONBLOCK) != 0) std::abort();
  }

  std::string binary = tool_path().string();
  std::vector<std::string> argv_text = options.wrapper;
  if (options.unprivileged) {
    argv_text.insert(argv_text.end(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  }
  argv_text.push_back(binary);
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& text : argv_text) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = child_environment(options.env);
  std::vector<char*> envp;
  for (std::string& text : env_text) envp.push_back(text.data());
  envp.push_back(nullptr);
  const std::string program = find_on_path(argv_text.front(), env_text);

  pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    if (dup2(out_pipe[1], STDOUT_FILENO) < 0 || dup2(err_pipe[1], STDERR_FILENO) < 0) child_fail("dup2");
    if (in_pipe[0] >= 0 && dup2(in_pipe[0], STDIN_FILENO) < 0) child_fail("dup2");
    if (in_pipe[0] < 0 && options.input_fd >= 0 && dup2(options.input_fd, STDIN_FILENO) < 0) child_fail("dup2");
    if (in_pipe[0] < 0 && options.input_fd < 0 && options.close_in) close(STDIN_FILENO);
    signal(SIGPIPE, SIG_DFL);  // as a shell starts it, whatever this process does with its own
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) child_fail("chdir");
    execve(program.c_str(), argv.data(), envp.data());
    child_fail("exec");
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (in_pipe[0] >= 0) close(in_pipe[0]);
  if (options.input_fd >= 0) close(options.input_fd);
  ToolRun run;
  drain(out_pipe[0], err_pipe[0], in_pipe[1], options.input ? std::string_view(*options.input) : std::string_view(),
        run.out, run.err);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.status = 128 + WTERMSIG(status);
  }
  return run;
}

}  // namespace tarnwick::testing
