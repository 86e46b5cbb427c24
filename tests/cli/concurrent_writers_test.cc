// Runs of the tool changing one whole file at once (the project file, the
// project registry) each keep what the others added; a run reading the
// project file while a person's editor saves it in place waits for the
// whole save; and the writers' lock
// of a ticket can be held neither by another account that can read the
// project nor, for longer than a write waits, by a stuck process of the
// user's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/project/project_document.h"
#include "core/storage/project_paths.h"
#include "core/storage/writers_lock.h"
#include "registry/registry_store.h"
#include "testing/threads.h"
#include "ticket_fixture.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
namespace storage = core::storage;
using Json = support::Json;

class ConcurrentWritersTest : public TicketFixture {
 protected:
  // The paths of the registry's entries (the file as it is on disk).
  std::multiset<std::string> registered_paths() const {
    const std::optional<Json> entries = support::parse_json(read_file(dir_ / "data" / "project-registry.json"));
    std::multiset<std::string> paths;
    if (!entries || !entries->is_array()) return paths;
    for (const Json& entry : *entries) paths.insert(entry.value("rootPath", ""));
    return paths;
  }
};

// Beside the runs, the desktop program's store changes the project file
// through its settings writes, as its settings pane does.
TEST_F(ConcurrentWritersTest, LabelsAddedByManyRunsAndTheDesktopAtOnceAreAllKept) {
  const int kRuns = 8;
  const int kLabelsEach = kUnderThreadSanitizer ? 4 : 10;
  fs::create_directory(dir_ / "data");
  const Json registered = ok({"project", "register"});
  Result<std::unique_ptr<registry::RegistryStore>> desktop = registry::RegistryStore::load(dir_ / "data");
  ASSERT_TRUE(desktop.ok()) << desktop.error();
  const std::string id = registered.value("id", "");

  const auto slug_of = [](int writer, int i) { return "w" + std::to_string(writer) + "-" + std::to_string(i); };
  std::vector<std::vector<std::string>> failures(kRuns + 1);
  at_once(kRuns + 1, [&](int writer) {
    for (int i = 0; i < kLabelsEach; ++i) {
      const std::string slug = slug_of(writer, i);
      if (writer == kRuns) {
        Result<core::model::ProjectReference> added = (*desktop)->add_label(id, slug, slug, "red");
        if (!added.ok()) failures[writer].push_back(slug + ": " + added.error().message());
        continue;
      }
      const ToolRun run = tool({"label", "add", "--slug", slug, "--name", slug});
      if (run.status != 0) failures[writer].push_back(slug + ": " + run.err);
    }
  });

  // Read before any other run opens the project and brings the file up to date.
  const std::string agents = read_file(storage::project_folder_path(project_) / "AGENTS.md");
  std::set<std::string> slugs;
  const Json shown = ok({"project", "show"});
  for (const auto& [slug, label] : shown["labels"].items()) slugs.insert(slug);
  // The agents' instructions list every label: no run's opening wrote the
  // text of a file older than another run's change.
  for (const std::string& slug : slugs) {
    EXPECT_NE(agents.find("| `" + slug + "` |"), std::string::npos) << slug << " is not in AGENTS.md";
  }
  for (int writer = 0; writer <= kRuns; ++writer) {
    EXPECT_TRUE(failures[writer].empty()) << ::testing::PrintToString(failures[writer]);
    for (int i = 0; i < kLabelsEach; ++i) {
      EXPECT_TRUE(slugs.contains(slug_of(writer, i))) << slug_of(writer, i) << " was acknowledged and lost";
    }
  }
  EXPECT_EQ(slugs.size(), static_cast<size_t>((kRuns + 1) * kLabelsEach) + 2) << "the demo's bug and docs stay too";
  // A label added meanwhile can be used at once.
  EXPECT_NE(create("Tagged", {"--label", "w3-1"}), "");
}

// A person's editor saves the project file in place while a run reads it:
// the file cut to nothing, then written in 4 kB pieces with a pause of
// 200 ms between two (a slow disk, a busy machine), from a process of its
// own. The run starts after the first piece, which on its own is no project
// file, and is answered as if it had come after the save; the save is in
// the file whole, with the run's own change when it made one.
TEST_F(ConcurrentWritersTest, ARunWaitsForAProjectFileBeingSavedInPlace) {
  const fs::path file = storage::project_file_path(root_);
  std::string whole = read_file(file);
  std::string hand_labels;
  for (int i = 0; i < 200; ++i) {
    const std::string n = std::to_string(1000 + i).substr(1);
    hand_labels += "  h" + n + ":\n    name: \"Label " + n + ", written by hand in an editor\"\n    color: blue\n";
  }
  whole.replace(whole.find("labels:\n") + 8, 0, hand_labels);
  constexpr size_t kPiece = 4096;
  ASSERT_GT(whole.size(), 3 * kPiece);
  ASSERT_FALSE(core::project::ProjectDocument::parse(whole.substr(0, kPiece)).ok());
  ASSERT_TRUE(core::project::ProjectDocument::parse(whole).ok());

  const struct {
    const char* name;
    Args run;
    std::optional<std::string> added;  // the label the run adds
  } cases[] = {
      {"ticket create", {"ticket", "create", "--title", "Made during a save"}, std::nullopt},
      {"label add", {"label", "add", "--slug", "during", "--name", "During"}, "during"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    const pid_t editor = ::fork();
    ASSERT_GE(editor, 0);
    if (editor == 0) {
      // Only calls that are safe in a forked child.
      const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC);
      if (fd < 0) ::_exit(2);
      for (size_t at = 0; at < whole.size(); at += kPiece) {
        if (at != 0) ::usleep(200'000);
        const size_t length = std::min(kPiece, whole.size() - at);
        if (::write(fd, whole.data() + at, length) != static_cast<ssize_t>(length)) ::_exit(3);
        if (at == 0 && ::write(started[1], "s", 1) != 1) ::_exit(4);
      }
      ::_exit(::close(fd) == 0 ? 0 : 5);
    }
    ::close(started[1]);
    char signal = 0;
    ASSERT_EQ(::read(started[0], &signal, 1), 1);
    ::close(started[0]);

    const ToolRun run = tool(c.run);
    int status = 0;
    ASSERT_EQ(::waitpid(editor, &status, 0), editor);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(run.status, 0) << run.err;

    const std::string after = read_file(file);
    if (!c.added) {
      EXPECT_EQ(after, whole);
      continue;
    }
    const Json labels = ok({"project", "show"})["labels"];
    EXPECT_TRUE(labels.contains(*c.added)) << labels;
    for (int i = 0; i < 200; ++i) {
      EXPECT_TRUE(labels.contains("h" + std::to_string(1000 + i).substr(1))) << i;
    }
    EXPECT_NE(after.find("# kept as written"), std::string::npos);
  }
}

TEST_F(ConcurrentWritersTest, ProjectsInitialisedOrRegisteredAtOnceAreAllListed) {
  struct Case {
    std::string name;
    int runs;
    bool registering;  // else each run initialises its project
  };
  const Case cases[] = {
      {"init", kUnderThreadSanitizer ? 8 : 24, false},
      {"register", kUnderThreadSanitizer ? 6 : 16, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "data");
    std::vector<fs::path> folders;
    for (int i = 0; i < c.runs; ++i) {
      folders.push_back(dir_ / (c.name + std::to_string(i)));
      fs::create_directory(folders.back());
      if (c.registering) {
        // Made through another data folder, so the registry under test
        // starts empty.
        ToolOptions elsewhere = in(dir_.path());
        elsewhere.env["TARNWICK_DATA_DIR"] = (dir_ / "other-data").string();
        ASSERT_EQ(
            run_tool({"project", "init", "--path", folders.back().string(), "--name", "P", "--key", "P"}, elsewhere)
                .status,
            0);
      }
    }
    // The desktop program, started before the runs, stars and unstars a
    // project of its own meanwhile.
    fs::create_directory(dir_ / "data");
    ASSERT_EQ(tool({"project", "register"}).status, 0);
    Result<std::unique_ptr<registry::RegistryStore>> desktop = registry::RegistryStore::load(dir_ / "data");
    ASSERT_TRUE(desktop.ok()) << desktop.error();
    const std::string own_id = (*desktop)->list().front().id;
    std::vector<ToolRun> runs(c.runs);
    std::vector<std::string> desktop_failures;
    at_once(c.runs + 1, [&](int i) {
      if (i == c.runs) {
        for (int round = 0; round < 10; ++round) {
          Result<core::model::ProjectReference> starred = (*desktop)->set_starred(own_id, round % 2 == 0);
          if (!starred.ok()) desktop_failures.push_back(starred.error().message());
        }
        return;
      }
      const std::string path = folders[i].string();
      runs[i] = c.registering
                    ? run_tool({"project", "register", "--path", path}, in(dir_.path()))
                    : run_tool({"project", "init", "--path", path, "--name", "P", "--key", "P"}, in(dir_.path()));
    });

    EXPECT_TRUE(desktop_failures.empty()) << ::testing::PrintToString(desktop_failures);
    std::multiset<std::string> expected = {root_.string()};
    for (int i = 0; i < c.runs; ++i) {
      ASSERT_EQ(runs[i].status, 0) << runs[i].err;
      expected.insert(fs::canonical(folders[i]).string());
    }
    EXPECT_EQ(registered_paths(), expected);
  }
}

// What a writer that cannot have its lock answers: each whole-file writer
// and a ticket's writer refuse with the busy error, change nothing, and
// readers still answer. The lock is held by this test process, as a stuck
// run of the tool by the same user would hold it.
TEST_F(ConcurrentWritersTest, AWriteWhoseLockStaysHeldIsRefusedAsBusy) {
  const std::string key = create("Held");
  fs::create_directory(dir_ / "data");
  ASSERT_EQ(tool({"project", "register"}).status, 0);
  struct Case {
    std::string name;
    storage::LockKind kind;
    fs::path locked;  // the folder whose lock is held
    Args write;
    std::string subject;
    fs::path unchanged;  // a file the refused write must leave as it was
    int seconds;         // how long the run waits in all, as its refusal says
  };
  const Case cases[] = {
      {"ticket edit",
       storage::LockKind::kTicket,
       ticket_file(key).parent_path(),
       {"ticket", "edit", key, "--comment", "never", "--agent-id", "a1"},
       "This ticket",
       ticket_file(key),
       5},
      {"label add",
       storage::LockKind::kProjectFile,
       storage::project_folder_path(root_),
       {"label", "add", "--slug", "never", "--name", "Never"},
       "The project file",
       storage::project_file_path(root_),
       10},
      {"project register",
       storage::LockKind::kRegistry,
       dir_ / "data",
       {"project", "register"},
       "The project list",
       dir_ / "data" / "project-registry.json",
       10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = read_file(c.unchanged);
    int held = -1;
    ASSERT_FALSE(storage::take_writers_lock(c.kind, c.locked, storage::LockMode::kExclusive,
                                            std::chrono::milliseconds(0), &held));

    const auto started = std::chrono::steady_clock::now();
    const Json error = failure(c.write);
    // The reads of the command wait for the same lock first: their waits
    // and the write's add up to what the refusal says.
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, std::chrono::seconds(c.seconds));
    EXPECT_LT(waited, std::chrono::milliseconds(c.seconds * 1000 + 1500));
    EXPECT_NE(error.value("message", "").find("for more than " + std::to_string(c.seconds) + " seconds."),
              std::string::npos)
        << error;
    EXPECT_EQ(error["code"], "io") << error;
    EXPECT_EQ(error["recoverable"], true);
    EXPECT_EQ(error["context"]["busy"], "true");
    EXPECT_TRUE(error.value("message", "").starts_with(c.subject + " is busy: ")) << error;
    EXPECT_EQ(read_file(c.unchanged), before);
    // Reads take no whole-file lock, and a ticket's reader waits a moment
    // at most.
    EXPECT_EQ(ok({"ticket", "show", key})["ticket"]["title"], "Held");
    EXPECT_EQ(ok({"project", "show"})["name"], "Demo");

    ASSERT_EQ(::close(held), 0);
    EXPECT_EQ(tool(c.write).status, 0) << "the lock let go, the write goes through";
  }
}

// The writers' lock is nothing anyone who can read the project can take:
// another account holding a lock on the ticket's folder (what once was the
// lock) stalls neither a write nor a read, and cannot open this user's lock
// files at all.
TEST_F(ConcurrentWritersTest, AnotherAccountCannotHoldTheTicketLock) {
  if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0 || ::access("/usr/bin/flock", X_OK) != 0) {
    GTEST_SKIP() << "NOTICE: needs root, setpriv and flock to act as another account";
  }
  const std::string key = create("Readable by all");
  for (fs::path folder = project_; folder != folder.root_path(); folder = folder.parent_path()) {
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0) << folder;
    if (folder == dir_.path()) break;
  }
  const fs::path folder = ticket_file(key).parent_path();
  int held = -1;
  ASSERT_FALSE(storage::take_writers_lock(storage::LockKind::kTicket, folder, storage::LockMode::kShared,
                                          std::chrono::milliseconds(0), &held));
  ASSERT_EQ(::close(held), 0) << "the lock file exists now";
  const fs::path locks = storage::lock_folder();
  ASSERT_FALSE(locks.empty());

  // As nobody: hold an exclusive flock on the ticket's folder until told to
  // let go, after saying so; and try to open every lock file of this user
  // (by the shell's own redirection: a process for each of thousands of
  // files took a minute and more on a small machine).
  int go[2];
  int ready[2];
  // Close-on-exec, so that the child holds only the ends it is given.
  ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  std::vector<std::string> args = {"setpriv",
                                   "--reuid=65534",
                                   "--regid=65534",
                                   "--clear-groups",
                                   "/bin/sh",
                                   "-c",
                                   "folder=$1; shift\n"
                                   "for f; do if { true <\"$f\"; } 2>/dev/null; then echo opened \"$f\"; fi; done\n"
                                   "exec 9<\"$folder\" && flock -x 9 && echo held && read _ <&3",
                                   "holder",
                                   folder.string()};
  for (const auto& entry : fs::directory_iterator(locks)) args.push_back(entry.path().string());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Moved clear of the numbers they take first: dup2 onto itself would
    // keep close-on-exec.
    const int said_to = ::fcntl(ready[1], F_DUPFD, 10);
    const int told_by = ::fcntl(go[0], F_DUPFD, 10);
    ::dup2(said_to, 1);
    ::dup2(told_by, 3);
    ::execv("/usr/bin/setpriv", argv.data());
    ::_exit(127);
  }
  ::close(go[0]);
  ::close(ready[1]);
  std::string said;
  char buffer[256];
  while (said.find("held\n") == std::string::npos) {
    const ssize_t n = ::read(ready[0], buffer, sizeof buffer);
    if (n <= 0) break;
    said.append(buffer, static_cast<size_t>(n));
  }
  ASSERT_EQ(said, "held\n") << "the other account only holds the folder, and opens no lock file";

  EXPECT_EQ(ok({"ticket", "show", key})["ticket"]["title"], "Readable by all");
  EXPECT_EQ(ok({"ticket", "edit", key, "--comment", "not held up", "--agent-id", "a1"})["ticket"]["key"], key);

  ::close(go[1]);
  ::close(ready[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
}

}  // namespace
}  // namespace tarnwick::testing
