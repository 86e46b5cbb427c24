/*
 * Sets up a child's descriptors, signals and session in a SpawnPlan, builds null-terminated
 * pointer arrays and hands everything to posix_spawn. The plan must be prepared before its actions
 * and attributes are used, and the strings behind the arrays must live until posix_spawn returns.
 * Errors come back as numbers, marked by whether preparing or starting failed.
 */
#include "support/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

extern char** environ;

namespace tarnwick::support {
namespace {

// The pointers lead into the strings of `texts`, so it must not change or go away while the result
// is in use. The closing null is how posix_spawn finds the end.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// The file actions and attributes of one start, freed whichever way it ends.
class SpawnPlan {
 public:
  SpawnPlan() {
    actions_ok_ = posix_spawn_file_actions_init(&actions_) == 0;
    attributes_ok_ = posix_spawnattr_init(&attributes_) == 0;
  }
  ~SpawnPlan() {
    if (actions_ok_) posix_spawn_file_actions_destroy(&actions_);
    if (attributes_ok_) posix_spawnattr_destroy(&attributes_);
  }
  SpawnPlan(const SpawnPlan&) = delete;
  SpawnPlan& operator=(const SpawnPlan&) = delete;

  // The error number of the step that failed, 0 when all is set.
  int prepare(const ChildSetup& setup) {
    if (!actions_ok_ || !attributes_ok_) return ENOMEM;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    int error = posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
    if (error == 0 && setup.output_to_null) {
      error = posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
    }
    if (error == 0 && setup.error_to >= 0) error = posix_spawn_file_actions_adddup2(&actions_, setup.error_to, 2);
    // File actions run in the order they were added, so error_to is copied to 2 before everything
    // from 3 up is closed; the other way round, the copy would find it closed.
    if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    if (error == 0) {
      // Without these flags the signal mask and the default set given below would be ignored.
      error =
          posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    if (error == 0) error = posix_spawnattr_setsigmask(&attributes_, &none);
    if (error == 0) error = posix_spawnattr_setsigdefault(&attributes_, &all);
    return error;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
  bool actions_ok_ = false;
  bool attributes_ok_ = false;
};

}  // namespace

std::variant<pid_t, SpawnFailure> spawn_detached(const std::filesystem::path& program,
                                                 std::vector<std::string> arguments, const ChildSetup& setup) {
  SpawnPlan plan;
  if (const int error = plan.prepare(setup); error != 0) return SpawnFailure{true, error};
  std::vector<char*> argv = pointers_to(arguments);
  std::vector<std::string> environment;
  std::vector<char*> envp;
  if (setup.environment != nullptr) {
    environment = *setup.environment;
    envp = pointers_to(environment);
  }
  pid_t pid = -1;
  // posix_spawn returns the error number itself, so errno is not consulted.
  const int error = posix_spawn(&pid, program.c_str(), plan.actions(), plan.attributes(), argv.data(),
                                setup.environment != nullptr ? envp.data() : environ);
  if (error != 0) return SpawnFailure{false, error};
  return pid;
}

}  // namespace tarnwick::support
