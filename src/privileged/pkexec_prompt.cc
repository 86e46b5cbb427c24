#include "privileged/pkexec_prompt.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/spawn.h"
#include "support/unique_fd.h"
#include "support/utf8.h"

extern char** environ;

namespace tarnwick::privileged {
namespace {

constexpr char kShell[] = "/bin/sh";
// pkexec's own status when the user dismissed the authentication dialog,
// and when it did not run the command at all.
constexpr int kDismissed = 126;
constexpr int kNotRun = 127;
// More standard error than this is read and dropped: the reason is shown to
// a person.
constexpr size_t kMaxCaptured = 64 * 1024;

std::string errno_text(int number) {
  const char* description = strerrordesc_np(number);
  return std::string(description != nullptr ? description : "unknown error") + " (os error " + std::to_string(number) +
         ")";
}

// The environment pkexec is started with: this process's own, with the
// message locale forced to C.
std::vector<std::string> child_environment() {
  std::vector<std::string> out;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.starts_with("LC_ALL=") || text.starts_with("LC_MESSAGES=") || text.starts_with("LANGUAGE=")) continue;
    out.emplace_back(text);
  }
  out.emplace_back("LC_ALL=C");
  return out;
}

struct Ended {
  int wait_status = 0;
  std::string standard_error;
};

// Starts `program` with `arguments` (argv[0] first), its standard output to
// /dev/null and its standard error into `ended`, and waits for it; the text
// of the step that failed on failure.
std::optional<std::string> run_to_end(const std::filesystem::path& program, std::vector<std::string> arguments,
                                      Ended& ended) {
  // The pipe is kept above the standard descriptors, which the child's
  // file actions replace.
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return "cannot make a pipe: " + errno_text(errno);
  support::UniqueFd first(ends[0]);
  support::UniqueFd second(ends[1]);
  support::UniqueFd reader(::fcntl(first.get(), F_DUPFD_CLOEXEC, 3));
  support::UniqueFd writer(::fcntl(second.get(), F_DUPFD_CLOEXEC, 3));
  first.reset();
  second.reset();
  if (reader.get() < 0 || writer.get() < 0) return "cannot make a pipe: " + errno_text(errno);

  const std::vector<std::string> environment = child_environment();
  support::ChildSetup setup;
  setup.output_to_null = true;
  setup.error_to = writer.get();
  setup.environment = &environment;
  const std::variant<pid_t, support::SpawnFailure> spawned =
      support::spawn_detached(program, std::move(arguments), setup);
  writer.reset();
  if (const support::SpawnFailure* failure = std::get_if<support::SpawnFailure>(&spawned)) {
    if (failure->preparing) return "cannot prepare to start " + program.string();
    return "cannot start " + program.string() + ": " + errno_text(failure->error);
  }
  const pid_t pid = std::get<pid_t>(spawned);

  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(reader.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const size_t room = kMaxCaptured - std::min(kMaxCaptured, ended.standard_error.size());
    ended.standard_error.append(buffer, std::min(room, static_cast<size_t>(n)));
  }
  // After a failed read nobody would drain the pipe: close it, so that a
  // child still writing cannot block the wait below.
  reader.reset();
  while (::waitpid(pid, &ended.wait_status, 0) < 0) {
    if (errno != EINTR) return "cannot wait for " + program.string() + ": " + errno_text(errno);
  }
  return std::nullopt;
}

std::string trimmed(std::string_view text) { return std::string(support::trim(support::to_utf8_lossy(text))); }

std::optional<PromptError> outcome_of(const Ended& ended) {
  const std::string reason = trimmed(ended.standard_error);
  if (WIFSIGNALED(ended.wait_status)) {
    const int signal = WTERMSIG(ended.wait_status);
    const char* name = sigdescr_np(signal);
    std::string text = "pkexec ended on signal " + std::to_string(signal);
    if (name != nullptr) text += std::string(" (") + name + ")";
    if (!reason.empty()) text += ": " + reason;
    return PromptError::failed(std::nullopt, std::move(text));
  }
  if (!WIFEXITED(ended.wait_status)) return PromptError::failed(std::nullopt, "pkexec ended in an unknown way");
  const int status = WEXITSTATUS(ended.wait_status);
  if (status == 0) return std::nullopt;
  if (status == kDismissed) return PromptError::cancelled();
  if (status == kNotRun) {
    if (ended.standard_error.find("Not authorized") != std::string::npos) return PromptError::refused();
    return PromptError::failed(std::nullopt, reason);
  }
  return PromptError::failed(status, reason);
}

}  // namespace

std::optional<PromptError> PkexecPrompt::run(const Script& script) {
  for (const std::filesystem::path& path : script.paths()) {
    if (!support::is_valid_utf8(path.native())) {
      return PromptError::failed(std::nullopt, "the path " + support::to_utf8_lossy(path.native()) +
                                                   " is not valid UTF-8, so it was not handed to an administrator");
    }
  }
  Ended ended;
  if (std::optional<std::string> failure =
          run_to_end(pkexec_, {pkexec_.string(), kShell, "-c", script.source()}, ended)) {
    return PromptError::failed(std::nullopt, std::move(*failure));
  }
  return outcome_of(ended);
}

}  // namespace tarnwick::privileged
