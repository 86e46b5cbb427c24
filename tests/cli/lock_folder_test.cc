// Runs of the tool adding labels at once in the homes ordinary machines
// leave them: the lock folder in an odd shape, a user the password database
// does not know. Each run keeps what it acknowledged, or, when no lock can
// be had, refuses with nothing written.
//
// The odd shapes are made in a folder of the test's own, bound over the
// user's ~/.cache/io.tarnwick.desktop in a mount namespace of each run's
// (tests run as root here, and root's real lock folder is every other
// test's too).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/passwd_home.h"
#include "testing/threads.h"
#include "ticket_fixture.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using Json = support::Json;

constexpr int kRuns = 12;
// Accounts the password database here does not know.
constexpr uid_t kUserWithoutEntry = 40005;
constexpr uid_t kOtherAccount = 40006;

struct stat status_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

// Every name a lock file of the project file's lock can have.
std::vector<std::string> project_lock_names() {
  std::vector<std::string> names;
  for (int slot = 0; slot < 1024; ++slot) {
    char name[32];
    std::snprintf(name, sizeof name, "project-%03x.lock", slot);
    names.emplace_back(name);
  }
  return names;
}

// The lock files in `locks` a process of `uid` may use: regular files of
// its own, closed to everyone else.
int usable_lock_files(const fs::path& locks, uid_t uid) {
  int count = 0;
  std::error_code not_a_folder;
  for (const auto& entry : fs::directory_iterator(locks, not_a_folder)) {
    const struct stat info = status_of(entry.path());
    if (S_ISREG(info.st_mode) && info.st_uid == uid && (info.st_mode & 07777) == 0600) ++count;
  }
  return count;
}

void give_to(const fs::path& path, uid_t uid) { ASSERT_EQ(::lchown(path.c_str(), uid, uid), 0) << path; }

class LockFolderTest : public TicketFixture {
 protected:
  void SetUp() override {
    TicketFixture::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "NOTICE: needs root to act as other users and to bind folders";
  }

  // Where this user's lock folder's parent is.
  static fs::path desktop_cache() {
    const std::optional<std::string> home = support::passwd_home(::geteuid());
    return fs::path(home.value_or("/root")) / ".cache" / "io.tarnwick.desktop";
  }

  // A run whose ~/.cache/io.tarnwick.desktop is `cache`, in a mount
  // namespace of its own.
  ToolOptions with_cache(const fs::path& cache) const {
    ToolOptions options = in(dir_.path());
    options.wrapper = {"unshare",
                       "--mount",
                       "--propagation",
                       "private",
                       "/bin/sh",
                       "-c",
                       "mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"",
                       "sh",
                       cache.string(),
                       desktop_cache().string()};
    return options;
  }

  // Skips the test when a run cannot have a namespace of its own here.
  bool namespaces_work() {
    fs::create_directories(desktop_cache());
    fs::create_directory(dir_ / "probe");
    if (run_tool({"help"}, with_cache(dir_ / "probe")).status == 0) return true;
    return false;
  }

  // `label add` of each slug, all at once, under `options`.
  std::vector<ToolRun> add_at_once(const std::vector<std::string>& slugs, const ToolOptions& options) const {
    std::vector<ToolRun> runs(slugs.size());
    at_once(static_cast<int>(slugs.size()), [&](int i) {
      runs[i] =
          run_tool({"label", "add", "--slug", slugs[i], "--name", slugs[i], "--path", project_.string()}, options);
    });
    return runs;
  }

  // Each run answered ok, and its label is in the project file.
  void expect_all_kept(const std::vector<std::string>& slugs, const std::vector<ToolRun>& runs) const {
    const Json labels = ok({"project", "show"})["labels"];
    for (size_t i = 0; i < slugs.size(); ++i) {
      EXPECT_EQ(runs[i].status, 0) << slugs[i] << ": " << runs[i].err;
      EXPECT_TRUE(labels.contains(slugs[i])) << slugs[i] << " was acknowledged and lost";
    }
  }
};

std::vector<std::string> slugs_of(const std::string& prefix) {
  std::vector<std::string> slugs;
  for (int i = 0; i < kRuns; ++i) slugs.push_back(prefix + "-" + std::to_string(i));
  return slugs;
}

// Whatever stands in the user's lock folder, or in its place, is put right:
// twelve runs at once each keep their label, and the lock they took is a
// real one.
TEST_F(LockFolderTest, LabelsAddedAtOnceAreAllKeptWhateverStandsInTheLockFolder) {
  if (!namespaces_work()) GTEST_SKIP() << "NOTICE: a run cannot bind a folder in a mount namespace of its own here";
  const fs::path elsewhere = dir_ / "elsewhere";
  fs::create_directory(elsewhere);
  write_file(elsewhere / "target", "");
  const auto made_folder = [](const fs::path& locks) { ASSERT_EQ(::mkdir(locks.c_str(), 0700), 0); };
  struct Case {
    std::string name;
    std::function<void(const fs::path& locks)> shape;
  };
  const Case cases[] = {
      {"a file where the folder belongs", [](const fs::path& locks) { write_file(locks, "not a folder\n"); }},
      {"a link where the folder belongs",
       [&](const fs::path& locks) {
         // Another account's folder, open to all: what a link may lead to.
         give_to(elsewhere, kOtherAccount);
         fs::permissions(elsewhere, fs::perms::all);
         fs::create_directory_symlink(elsewhere, locks);
       }},
      {"another account's files left in the folder",
       [&](const fs::path& locks) {
         made_folder(locks);
         for (const std::string& name : project_lock_names()) {
           write_file(locks / name, "");
           give_to(locks / name, kOtherAccount);
           fs::permissions(locks / name, fs::perms::owner_read | fs::perms::owner_write);
         }
       }},
      {"links where the lock files belong",
       [&](const fs::path& locks) {
         made_folder(locks);
         for (const std::string& name : project_lock_names()) fs::create_symlink(elsewhere / "target", locks / name);
       }},
      {"named pipes where the lock files belong",
       [&](const fs::path& locks) {
         made_folder(locks);
         for (const std::string& name : project_lock_names()) ASSERT_EQ(::mkfifo((locks / name).c_str(), 0600), 0);
       }},
      {"folders where the lock files belong",
       [&](const fs::path& locks) {
         made_folder(locks);
         for (const std::string& name : project_lock_names()) {
           fs::create_directory(locks / name);
           write_file(locks / name / "inside", "");
         }
       }},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path cache = dir_ / ("cache-" + std::to_string(number));
    fs::create_directory(cache);
    c.shape(cache / "locks");
    const std::vector<std::string> slugs = slugs_of("c" + std::to_string(number++));

    expect_all_kept(slugs, add_at_once(slugs, with_cache(cache)));

    const struct stat folder = status_of(cache / "locks");
    EXPECT_TRUE(S_ISDIR(folder.st_mode)) << "a real folder in place of what stood there";
    EXPECT_EQ(folder.st_uid, 0u);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(usable_lock_files(cache / "locks", 0), 1) << "the project file's lock file, made again";
    EXPECT_TRUE(fs::is_regular_file(elsewhere / "target")) << "nothing a link led to was touched";
  }
}

// A lock folder that cannot be put right (another account's) leaves no lock
// to take: changes of the project file and of the project list are refused
// with the folder and the reason, and nothing is written. A ticket's write
// goes on without the lock: the hash check still refuses one built on a
// file that changed.
TEST_F(LockFolderTest, WithoutALockTheProjectFileAndTheListAreNotChanged) {
  if (!namespaces_work()) GTEST_SKIP() << "NOTICE: a run cannot bind a folder in a mount namespace of its own here";
  const std::string key = create("Still writable");
  const fs::path cache = dir_ / "cache";
  fs::create_directory(cache);
  ASSERT_EQ(::mkdir((cache / "locks").c_str(), 0700), 0);
  give_to(cache / "locks", kOtherAccount);
  const ToolOptions options = with_cache(cache);
  const std::string locks = (desktop_cache() / "locks").string();
  const std::string project_file = read_file(project_ / ".tarnwick" / "tarnwick.yaml");

  struct Case {
    Args args;
    std::string subject;
    fs::path path;
  };
  const Case cases[] = {
      {{"label", "add", "--slug", "never", "--name", "Never"},
       "The project file",
       root_ / ".tarnwick" / "tarnwick.yaml"},
      {{"project", "register"}, "The project list", dir_ / "data" / "project-registry.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subject);
    Args args = c.args;
    args.insert(args.end(), {"--path", project_.string()});
    const ToolRun run = run_tool(args, options);
    EXPECT_EQ(run.status, 1) << run.out;
    const Json error = support::parse_json(run.err).value_or(Json())["error"];
    EXPECT_EQ(error["code"], "io") << run.err;
    EXPECT_EQ(error["recoverable"], true);
    EXPECT_EQ(error["message"], c.subject + " was not changed: Tarnwick's lock folder " + locks +
                                    " cannot be used (it belongs to another account), and without its lock a change "
                                    "another Tarnwick program makes at the same moment could be lost. Nothing was "
                                    "written; fix or remove that folder, then try again.");
    EXPECT_EQ(error["context"]["lockFolder"], locks);
    EXPECT_EQ(error["context"]["lockProblem"], "it belongs to another account");
    EXPECT_EQ(error["context"]["path"], c.path.string());
  }
  EXPECT_EQ(read_file(project_ / ".tarnwick" / "tarnwick.yaml"), project_file);
  EXPECT_FALSE(fs::exists(dir_ / "data" / "project-registry.json"));

  const ToolRun edited = run_tool(
      {"ticket", "edit", key, "--comment", "unlocked", "--agent-id", "a1", "--path", project_.string()}, options);
  EXPECT_EQ(edited.status, 0) << edited.err;
  EXPECT_NE(read_file(ticket_file(key)).find("unlocked"), std::string::npos);
  EXPECT_EQ(status_of(cache / "locks").st_uid, kOtherAccount) << "another account's folder is left alone";
}

// A user the password database does not know (a container started under a
// bare user id) locks in a folder of its own in /tmp, whatever HOME says,
// and twelve runs at once keep all their labels.
TEST_F(LockFolderTest, AUserWithoutAPasswordEntryLocksInAFolderOfItsOwn) {
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "NOTICE: needs setpriv to act as another user";
  if (support::passwd_home(kUserWithoutEntry)) GTEST_SKIP() << "NOTICE: user 40005 has an entry here";
  if (fs::exists("/run/user/" + std::to_string(kUserWithoutEntry))) {
    GTEST_SKIP() << "NOTICE: user 40005 has a runtime folder here, where its locks go instead";
  }
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  give_to(project_, kUserWithoutEntry);
  for (const auto& entry : fs::recursive_directory_iterator(project_)) give_to(entry.path(), kUserWithoutEntry);
  const fs::path home = dir_ / "home";
  fs::create_directory(home);
  give_to(home, kUserWithoutEntry);
  ToolOptions options = in(dir_.path());
  options.wrapper = {"setpriv", "--reuid=40005", "--regid=40005", "--clear-groups"};
  options.env["HOME"] = home.string();

  const std::vector<std::string> slugs = slugs_of("bare");
  expect_all_kept(slugs, add_at_once(slugs, options));

  const fs::path locks = "/tmp/io.tarnwick.desktop-locks-40005";
  const struct stat folder = status_of(locks);
  EXPECT_TRUE(S_ISDIR(folder.st_mode));
  EXPECT_EQ(folder.st_uid, kUserWithoutEntry);
  EXPECT_EQ(folder.st_mode & 07777, 0700u);
  EXPECT_GE(usable_lock_files(locks, kUserWithoutEntry), 1);
  EXPECT_FALSE(fs::exists(home / ".cache")) << "HOME plays no part";
}

}  // namespace
}  // namespace tarnwick::testing
