/*
 * Exercises the store on real files in a temporary folder and checks both of its sides: the
 * document read() returns and the bytes on disk. A store takes in its file only in load(), so
 * tests arrange the data folder first and look at the file, or load a second store, to see what
 * was saved. Failed writes come from an injected rename error, a value of the wrong type and a
 * child process without root rights. The last test runs readers beside a writer.
 */
#include "preferences/preferences_store.h"

#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/storage/fault_injecting_file_system.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::preferences {
namespace {

namespace fs = std::filesystem;
using core::storage::FaultInjectingFileSystem;
using core::storage::FileOp;
using support::Json;
using tarnwick::testing::HasCode;
using tarnwick::testing::HasMessage;
using tarnwick::testing::IsOk;
using tarnwick::testing::read_file;
using tarnwick::testing::source_path;
using tarnwick::testing::TempDir;
using tarnwick::testing::write_file;

class PreferencesStoreTest : public ::testing::Test {
 protected:
  fs::path data() const { return temp_ / "data"; }
  fs::path file() const { return data() / kPreferencesFileName; }
  fs::path invalid_file() const { return data() / kInvalidPreferencesFileName; }
  TempDir temp_;
};

TEST_F(PreferencesStoreTest, NoFileReadsEmptyAndNothingIsWrittenUntilTheFirstWrite) {
  auto store = PreferencesStore::load(data());
  EXPECT_TRUE(fs::is_directory(data()));
  EXPECT_EQ(store->read(), Json::object());
  EXPECT_FALSE(fs::exists(file()));
  ASSERT_THAT(store->write(Json::object()), IsOk());
  EXPECT_EQ(read_file(file()), "{}");
}

TEST_F(PreferencesStoreTest, WritesKeysSortedAtEveryLevelByteForByte) {
  auto store = PreferencesStore::load(data());
  // Built in insertion order, the order the front end sends its keys in.
  auto sent = support::parse_ordered_json(R"({"zoom":1.25,"appearance":"dark",)"
                                          R"("activeProjectId":"7b0f1f0e-8a53-4c1e-9d6a-3f1c2b4a5e60",)"
                                          R"("updates":["b","a"],"stars":null,"panelWidth":420,)"
                                          R"("projectWorkspaces":{"7b0f1f0e-8a53-4c1e-9d6a-3f1c2b4a5e60":)"
                                          R"({"view":"board","ordering":"manual","filterQuery":""}}})");
  ASSERT_TRUE(sent.has_value());
  // to_sorted does the reordering before the store gets the document: zoom, sent first, ends up
  // last, and view, ordering, filterQuery become filterQuery, ordering, view.
  ASSERT_THAT(store->write(support::to_sorted(*sent)), IsOk());
  const std::string golden = read_file(source_path("tests/testdata/registry/device-preferences.json"));
  EXPECT_EQ(read_file(file()), golden);

  // Read back by a new store, the keys come in the same order.
  auto again = PreferencesStore::load(data());
  const Json read_back = again->read();
  EXPECT_EQ(support::dump_json(read_back, 2), golden);
  std::vector<std::string> keys;
  for (const auto& member : read_back.items()) keys.push_back(member.key());
  EXPECT_THAT(keys, ::testing::ElementsAre("activeProjectId", "appearance", "panelWidth", "projectWorkspaces", "stars",
                                           "updates", "zoom"));
}

TEST_F(PreferencesStoreTest, AFileThatHoldsNoObjectIsSetAside) {
  // Three kinds of content count as no object: JSON of another type, text that does not parse (the
  // empty file too), and an object with something after it, which a parser that stops at the first
  // closing brace would accept.
  const std::string cases[] = {"[1,2]", "42", "not json", "", "{} {}", "{\"a\":1} x", "\"text\""};
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes);
    fs::create_directories(data());
    // Put back in each round, because the previous round's rename has replaced it.
    write_file(invalid_file(), "an older invalid file");
    write_file(file(), bytes);
    auto store = PreferencesStore::load(data());
    EXPECT_EQ(store->read(), Json::object());
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(read_file(invalid_file()), bytes) << "the earlier file of that name is replaced";
  }
}

TEST_F(PreferencesStoreTest, AnUnreadableFileIsLeftAlone) {
  // None of these can be read as a file: a folder, a link to a device that
  // never ends, a FIFO that nobody writes.
  const std::pair<std::string, std::function<void()>> cases[] = {
      {"folder", [&] { fs::create_directories(file()); }},
      {"link to a device", [&] { fs::create_symlink("/dev/zero", file()); }},
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(file().c_str(), 0644), 0); }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    fs::remove_all(data());
    fs::create_directories(data());
    make();
    // A plain open would block on the FIFO and a plain read would never reach the end of the
    // device, so load() has to find out what kind of file it has before it reads.
    auto store = PreferencesStore::load(data());
    EXPECT_EQ(store->read(), Json::object());
    EXPECT_TRUE(fs::exists(fs::symlink_status(file())));
    EXPECT_FALSE(fs::exists(invalid_file()));
  }
}

TEST_F(PreferencesStoreTest, AFileIsReadThroughALink) {
  fs::create_directories(data());
  write_file(temp_ / "kept.json", R"({"zoom":1.5})");
  // Links are judged by their target: this one leads to a regular file and is read, the device
  // link above is not.
  fs::create_symlink(temp_ / "kept.json", file());
  EXPECT_EQ(PreferencesStore::load(data())->read(), Json::parse(R"({"zoom":1.5})"));
}

TEST_F(PreferencesStoreTest, AFailedWriteLeavesMemoryAndFileAsTheyWere) {
  fs::create_directories(data());
  write_file(file(), R"({"zoom":1})");
  FaultInjectingFileSystem faults;
  auto store = PreferencesStore::load(data(), &faults);
  // The new bytes take the file's name by a rename, so failing the first one stops the save at the
  // step that would replace the file.
  faults.fail_nth(FileOp::kRename, 1, EACCES);
  Status written = store->write(Json{{"zoom", 2}});
  EXPECT_THAT(written, HasCode(ErrorCode::kPermissionDenied));
  EXPECT_THAT(written, HasMessage("Saving your preferences failed for device-preferences.json. The file or the folder "
                                  "it is in is read-only."));
  EXPECT_EQ(store->read(), (Json{{"zoom", 1}}));
  // Still the compact text placed above; a save by the store would have added line feeds and
  // indentation.
  EXPECT_EQ(read_file(file()), R"({"zoom":1})");
}

TEST_F(PreferencesStoreTest, RefusesAValueThatIsNotAnObject) {
  auto store = PreferencesStore::load(data());
  EXPECT_THAT(store->write(Json::array()), HasCode(ErrorCode::kParseFailed));
  EXPECT_FALSE(fs::exists(file()));
}

// Root may write regardless of folder modes, so the store is used in a child process that gives up
// root.
TEST_F(PreferencesStoreTest, AWriteIntoAReadOnlyFolderFailsForAnUnprivilegedUser) {
  auto store = PreferencesStore::load(data());
  ASSERT_THAT(store->write(Json{{"zoom", 1}}), IsOk());
  fs::permissions(temp_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
  const pid_t child = fork();
  if (child == 0) {
    // Groups go first: after setuid the process may no longer change them. Status 90 tells a
    // failed drop from a failed check.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(90);
    auto mine = PreferencesStore::load(data());
    Status written = mine->write(Json{{"zoom", 2}});
    // Assertions made in the child would not reach the parent, so results travel as exit statuses:
    // 1 for a write that succeeded or gave another message, 2 for changed memory. _exit ends the
    // child without returning into the test runner.
    if (written.ok() || written.error().message().rfind("Saving your preferences failed for", 0) != 0) _exit(1);
    _exit(mine->read() == Json{{"zoom", 1}} ? 0 : 2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(PreferencesStoreTest, ReadersDuringWritesSeeOneWholeDocument) {
  auto store = PreferencesStore::load(data());
  ASSERT_THAT(store->write(Json{{"a", 0}, {"b", 0}}), IsOk());
  std::atomic<bool> done = false;
  std::atomic<int> torn = 0;
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!done) {
        Json seen = store->read();
        // Both keys get the same number in each write, so a difference, such as 4 beside 5, means
        // parts of two documents were seen.
        if (seen["a"] != seen["b"]) ++torn;
      }
    });
  }
  for (int i = 1; i <= 30; ++i) ASSERT_THAT(store->write(Json{{"a", i}, {"b", i}}), IsOk());
  done = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(store->read(), (Json{{"a", 30}, {"b", 30}}));
}

}  // namespace
}  // namespace tarnwick::preferences
