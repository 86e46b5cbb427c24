/*
 * Exercises the project list store against real files in a temporary folder, checking what a
 * caller gets back as well as the exact bytes left on disk. Projects are made with the core
 * storage functions, a store is loaded over the data folder, a change is made, and then the
 * returned entry, the list, the registry file and its backup are compared. Loading has to come
 * first, since it creates the data folder and settles whether a backup is needed. Failures are
 * staged with a file system that fails a chosen call, a lock held elsewhere, or a child process
 * without write access. The recurring rule is that a refused or failed change leaves both the list
 * in memory and the registry file as they were.
 */
#include "registry/registry_store.h"

#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/storage/fault_injecting_file_system.h"
#include "core/storage/project_paths.h"
#include "core/storage/project_store.h"
#include "core/storage/writers_lock.h"
#include "testing/lock_held_elsewhere.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::registry {
namespace {

namespace fs = std::filesystem;
using core::model::ProjectReference;
using core::storage::FaultInjectingFileSystem;
using core::storage::FileOp;
using tarnwick::testing::HasCode;
using tarnwick::testing::HasContext;
using tarnwick::testing::HasMessage;
using tarnwick::testing::IsOk;
using tarnwick::testing::read_file;
using tarnwick::testing::TempDir;
using tarnwick::testing::write_file;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// GoogleTest builds a new fixture for each test, so the tests share no folder, registry or
// project.
class RegistryStoreTest : public ::testing::Test {
 protected:
  // Only a path: the folder does not exist until a load or the test itself creates it, which lets
  // the first test check that loading makes it.
  fs::path data() const { return temp_ / "data"; }
  fs::path registry_file() const { return data() / kRegistryFileName; }
  fs::path backup_file() const { return data() / kBackupFileName; }

  // A project initialised by the store itself in a new folder.
  fs::path make_project(const std::string& folder, const std::string& name, std::string* id = nullptr) {
    fs::path root = temp_ / folder;
    fs::create_directories(root);
    // Key, theme and timestamp are the same for projects made here, so tests tell them apart by id
    // or name. The timestamp matches the clock that load() sets.
    auto document = core::storage::initialize_project(root, name, "TW", "indigo", "2025-03-01T09:30:00Z");
    EXPECT_THAT(document, IsOk());
    // The id is handed out only on success. A failure is recorded without ending the test, so the
    // caller's string then stays empty.
    if (id != nullptr && document.ok()) *id = document->project().id;
    // The resolved path is returned because the store records resolved paths, and tests compare
    // root_path with it directly.
    return fs::canonical(root);
  }

  // Loads a store that must load. On failure it records the error and returns null, so a test that
  // expects a refusal calls RegistryStore::load itself.
  std::unique_ptr<RegistryStore> load(RegistryStore::Options options = {}) {
    // A fixed clock makes the timestamps written into new projects predictable. A test that passes
    // its own clock keeps it.
    if (!options.now) options.now = [] { return std::string("2025-03-01T09:30:00Z"); };
    auto store = RegistryStore::load(data(), std::move(options));
    EXPECT_THAT(store, IsOk());
    return store.ok() ? std::move(store).value() : nullptr;
  }

  // Reduces entries to their names in list order, so that one ElementsAre checks both membership
  // and order.
  static std::vector<std::string> names(const Entries& entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries) out.push_back(entry.name);
    return out;
  }

  TempDir temp_;
};

TEST_F(RegistryStoreTest, NoFileLoadsEmptyAndTheFirstChangeWritesFileAndBackupAlike) {
  auto store = load();
  ASSERT_NE(store, nullptr);
  EXPECT_TRUE(store->list().empty());
  EXPECT_TRUE(fs::is_directory(data())) << "the data folder is created";
  // Loading with no registry writes neither file; they appear with the first change.
  EXPECT_FALSE(fs::exists(registry_file()));
  EXPECT_FALSE(fs::exists(backup_file()));

  fs::create_directories(temp_ / "fresh");
  Result<ProjectReference> created = store->create(temp_ / "fresh", "Fresh", "FR", "clay");
  ASSERT_THAT(created, IsOk());
  EXPECT_EQ(created->name, "Fresh");
  EXPECT_EQ(created->key, "FR");
  EXPECT_EQ(created->theme, "clay");
  EXPECT_EQ(created->root_path, fs::canonical(temp_ / "fresh").string());
  EXPECT_TRUE(created->reachable);
  // The file must hold exactly what render_registry gives for the returned entry, so the reference
  // handed to the caller and the saved one cannot differ in any rendered field.
  EXPECT_EQ(read_file(registry_file()), *render_registry({*created}));
  // There was no earlier file to keep, so the first save leaves the backup equal to the new file
  // instead of one save behind it.
  EXPECT_EQ(read_file(backup_file()), read_file(registry_file()));
  // Shows that the clock in the options reaches the project file that create makes.
  EXPECT_THAT(read_file(core::storage::project_file_path(temp_ / "fresh")), HasSubstr("2025-03-01T09:30:00Z"));
}

TEST_F(RegistryStoreTest, CreateRefusesAMissingFolderAndOneThatHoldsAProject) {
  auto store = load();
  Result<ProjectReference> missing = store->create(temp_ / "nowhere", "X", "TW", "indigo");
  EXPECT_THAT(missing, HasCode(ErrorCode::kIo));
  // The message shows only the last part of the path, while the full path travels in the error's
  // context.
  EXPECT_THAT(missing, HasMessage("Canonicalizing project folder failed for nowhere. It is no longer where Tarnwick "
                                  "expected to find it."));
  EXPECT_THAT(missing, HasContext("path", (temp_ / "nowhere").string()));

  make_project("taken", "Taken");
  // Refusing a folder that already holds a project does not list that project either: the list
  // stays empty and no registry file is written.
  EXPECT_FALSE(store->create(temp_ / "taken", "Again", "TW", "indigo").ok());
  EXPECT_TRUE(store->list().empty());
  EXPECT_FALSE(fs::exists(registry_file()));
}

// The desktop's create takes the list's lock before it makes the project:
// with another process holding it, the create is refused as busy and the
// folder stays empty.
TEST_F(RegistryStoreTest, CreateWhileAnotherProcessHoldsTheListsLockMakesNothing) {
  auto store = load();
  fs::create_directories(temp_ / "fresh");
  {
    // The lock lasts until the end of this block, so the same create can be tried again after it
    // with nothing else changed.
    const tarnwick::testing::LockHeldElsewhere held(core::storage::LockKind::kRegistry, data());
    ASSERT_TRUE(held.held());
    Result<ProjectReference> created = store->create(temp_ / "fresh", "Fresh", "FR", "clay");
    EXPECT_THAT(created, HasCode(ErrorCode::kIo));
    EXPECT_THAT(created, HasContext("busy", "true"));
    EXPECT_TRUE(fs::is_empty(temp_ / "fresh"));
    EXPECT_FALSE(fs::exists(registry_file()));
  }
  // The same arguments now succeed, which also shows that the refused attempt left nothing in the
  // folder that would make it count as taken.
  EXPECT_THAT(store->create(temp_ / "fresh", "Fresh", "FR", "clay"), IsOk());
}

// A project made whose entry then cannot be saved is not left for the user
// to find: the error says it was made and names the command that lists it.
TEST_F(RegistryStoreTest, AProjectMadeButNotListedSaysHowToListIt) {
  // How many files a creation makes: the save of the list fails at the next.
  FaultInjectingFileSystem probe;
  // A throwaway project is made only to count file creations. Measuring the number keeps the test
  // right if a project later consists of more or fewer files.
  fs::create_directories(temp_ / "probe");
  ASSERT_THAT(core::storage::initialize_project(probe, temp_ / "probe", "P", "TW", "indigo", "2025-03-01T09:30:00Z"),
              IsOk());
  const int made = probe.calls(FileOp::kCreateNewFile);

  // Declared before the store, which is given only a pointer to it, so that it is destroyed after
  // the store.
  FaultInjectingFileSystem faults;
  auto store = load({.file_system = &faults});
  // The space and the apostrophe are there to test the quoting of the command in the error
  // message.
  const fs::path folder = temp_ / "my projects" / "it's new";
  fs::create_directories(folder);
  const fs::path root = fs::canonical(folder);
  // If making a project takes 4 new files, the 5th creation fails: the project is complete and the
  // save of the list is the first thing to break. The message below names the registry file,
  // because with no earlier registry there is nothing to back up first.
  faults.fail_nth(FileOp::kCreateNewFile, made + 1, ENOSPC);
  Result<ProjectReference> created = store->create(folder, "New", "NW", "indigo");
  EXPECT_THAT(created, HasCode(ErrorCode::kIo));
  EXPECT_THAT(created, HasContext("createdPath", root.string()));
  // Inside single quotes a shell cannot escape an apostrophe, so the quote is closed, an escaped
  // apostrophe added and the quote opened again: it's new becomes 'it'\''s new'. The doubled
  // backslash here is only C++ escaping.
  EXPECT_THAT(created, HasMessage("The project was created in " + root.string() +
                                  ", but it is not in the project list yet: Saving the project list failed for " +
                                  std::string(kRegistryFileName) +
                                  ". The volume it is on has no space left. To add it, run tarnwick project register "
                                  "--path '" +
                                  temp_.path().string() + "/my projects/it'\\''s new'."));
  // The project stays on disk although its entry was not saved, so registering it is enough and
  // creating it again is not needed.
  EXPECT_TRUE(core::storage::holds_project(root));
  EXPECT_TRUE(store->list().empty());
  EXPECT_FALSE(fs::exists(registry_file()));

  // The command it names finishes the job.
  EXPECT_THAT(store->register_project(root), IsOk());
  EXPECT_EQ(store->list().size(), 1u);
}

TEST_F(RegistryStoreTest, LoadArrangesTheListButLeavesTheFileAsItWas) {
  fs::create_directories(data());
  // Orders 5, none and 2 in file order. Sorting puts 2 before 5 and the entry without an order
  // last, and renumbering then gives 0, 1 and 2.
  const std::string bytes = R"([
 {"id":"a","name":"five","rootPath":"/a","theme":"t","reachable":true,"order":5},
 {"id":"b","name":"none","rootPath":"/b","theme":"t","reachable":false},
 {"id":"c","name":"two","rootPath":"/c","theme":"t","reachable":true,"order":2}
])";
  write_file(registry_file(), bytes);
  auto store = load();
  ASSERT_NE(store, nullptr);
  Entries entries = store->list();
  EXPECT_THAT(names(entries), ElementsAre("two", "five", "none"));
  for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].order, i);
  // Folders that do not exist are listed under their last names, unreachable.
  for (const auto& entry : entries) EXPECT_FALSE(entry.reachable);
  EXPECT_EQ(read_file(registry_file()), bytes) << "the file keeps 5 and 2 until the next change";
  EXPECT_EQ(read_file(backup_file()), bytes) << "a load without backup copies the file byte for byte";
}

// A registry that cannot be parsed is neither repaired nor replaced from the backup, even when the
// backup is valid: both paths are reported and the files are left for the user.
TEST_F(RegistryStoreTest, AnInvalidFileStopsTheLoadAndNeitherFileChanges) {
  const std::string valid_backup = "[]";
  struct Case {
    std::string name;
    std::string bytes;
    bool with_backup;
    // Empty when only the fixed start of the message is checked, otherwise the exact text that
    // must follow it.
    std::string detail;
  };
  // Cases with a backup show that it is not used or overwritten; cases without one show that a bad
  // file is not copied into a new backup.
  const std::vector<Case> cases = {
      {"top level object", "{}", true, "invalid type: map, expected a sequence"},
      {"entry lacking theme", R"([{"id":"a","name":"a","rootPath":"/p","reachable":true}])", false,
       "missing field `theme`"},
      {"key given twice", R"([{"id":"a","id":"b","name":"a","rootPath":"/p","theme":"t","reachable":true}])", true,
       "duplicate field `id`"},
      {"not JSON", "[{", false, ""},
      {"empty file", "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left, above all its backup, which would otherwise spoil the
    // check for a case that starts without one.
    fs::remove_all(data());
    fs::create_directories(data());
    write_file(registry_file(), c.bytes);
    if (c.with_backup) write_file(backup_file(), valid_backup);
    auto store = RegistryStore::load(data());
    EXPECT_THAT(store, HasCode(ErrorCode::kParseFailed));
    EXPECT_THAT(store, HasContext("path", registry_file().string()));
    EXPECT_THAT(store, HasContext("backupPath", backup_file().string()));
    // Stops here if the load succeeded, because error() is read from the result below.
    ASSERT_FALSE(store.ok());
    EXPECT_TRUE(store.error().recoverable());
    EXPECT_THAT(store.error().message(), ::testing::StartsWith("Project registry is invalid and was left untouched: "));
    if (!c.detail.empty()) {
      EXPECT_EQ(store.error().message(), "Project registry is invalid and was left untouched: " + c.detail);
    }
    EXPECT_EQ(read_file(registry_file()), c.bytes);
    EXPECT_EQ(fs::exists(backup_file()), c.with_backup);
    if (c.with_backup) {
      EXPECT_EQ(read_file(backup_file()), valid_backup);
    }
  }
}

TEST_F(RegistryStoreTest, AFolderOrFileThatCannotBeReadFailsTheLoad) {
  // A file where the data folder belongs.
  write_file(temp_ / "data", "");
  auto no_folder = RegistryStore::load(data());
  EXPECT_THAT(no_folder, HasCode(ErrorCode::kIo));
  // error() is read only when there is one. After an unexpected success the empty text fails the
  // match instead.
  EXPECT_THAT(no_folder.ok() ? "" : no_folder.error().message(),
              ::testing::StartsWith("Creating application support folder failed for data. "));

  // A folder where the registry file belongs.
  fs::remove(temp_ / "data");
  // Creates the data folder and, inside it, a folder with the registry file's own name. Opening or
  // reading that as a file gives error 21, which the message passes on.
  fs::create_directories(registry_file());
  auto unreadable = RegistryStore::load(data());
  EXPECT_THAT(unreadable, HasMessage("Reading project registry failed for project-registry.json. Is a directory (os "
                                     "error 21)."));
  EXPECT_THAT(unreadable, HasContext("path", registry_file().string()));
  EXPECT_FALSE(fs::exists(backup_file()));
}

// The data folder may be a farm of links to where the user keeps the files;
// a link to something that is not a file, or a FIFO, is refused at once
// rather than read without end or waited on.
TEST_F(RegistryStoreTest, TheRegistryFileIsReadThroughALinkButOnlyWhenItIsARegularFile) {
  fs::create_directories(data());
  write_file(temp_ / "kept.json", "[]");
  // This load succeeds through the link and, finding no backup, makes one, which is why the loop
  // below removes the backup as well as the registry.
  fs::create_symlink(temp_ / "kept.json", registry_file());
  auto linked = RegistryStore::load(data());
  ASSERT_THAT(linked, IsOk());
  EXPECT_TRUE(linked.value()->list().empty());

  struct Case {
    std::string name;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"a link to a device", [&] { fs::create_symlink("/dev/zero", registry_file()); }},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(registry_file().c_str(), 0644), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the link itself and not what it points to, so kept.json and the device are left
    // alone.
    fs::remove(registry_file());
    fs::remove(backup_file());
    c.make();
    auto refused = RegistryStore::load(data());
    EXPECT_THAT(refused, HasMessage("Reading project registry failed for project-registry.json. Invalid argument (os "
                                    "error 22)."));
    // The refusal comes before the backup step, so nothing read from the device or the FIFO is
    // copied.
    EXPECT_FALSE(fs::exists(backup_file()));
  }
}

TEST_F(RegistryStoreTest, EachSaveKeepsThePreviousFileInTheBackup) {
  std::string first_id;
  std::string second_id;
  const fs::path first = make_project("first", "First", &first_id);
  const fs::path second = make_project("second", "Second", &second_id);
  auto store = load();
  ASSERT_THAT(store->register_project(first), IsOk());
  // Taken between two saves because the backup trails the registry by one: after the second save
  // it must hold these bytes, and after the third those of the second.
  const std::string after_first = read_file(registry_file());
  ASSERT_THAT(store->register_project(second), IsOk());
  EXPECT_EQ(read_file(backup_file()), after_first);
  const std::string after_second = read_file(registry_file());
  ASSERT_THAT(store->set_starred(first_id, true), IsOk());
  EXPECT_EQ(read_file(backup_file()), after_second);
}

TEST_F(RegistryStoreTest, RegisteringKeepsOneEntryPerProjectWithItsStarAndPlace) {
  std::string a_id;
  std::string b_id;
  const fs::path a = make_project("a", "Alpha", &a_id);
  const fs::path b = make_project("b", "Beta", &b_id);
  // A second path to the same project, to show that an entry is matched by the project and not by
  // the path the caller typed.
  fs::create_directory_symlink(a, temp_ / "link-to-a");
  auto store = load();
  ASSERT_THAT(store->register_project(a), IsOk());
  ASSERT_THAT(store->register_project(b), IsOk());
  ASSERT_THAT(store->set_starred(a_id, true), IsOk());

  // Registering again returns the existing entry: the star set above and order 0 survive, and no
  // third entry appears.
  Result<ProjectReference> again = store->register_project(temp_ / "link-to-a");
  ASSERT_THAT(again, IsOk());
  EXPECT_EQ(again->root_path, a.string()) << "recorded under the resolved path";
  EXPECT_TRUE(again->starred);
  EXPECT_EQ(again->order, 0u);
  EXPECT_THAT(names(store->list()), ElementsAre("Alpha", "Beta"));
}

TEST_F(RegistryStoreTest, SetStarredKeepsEveryOrder) {
  std::string a_id;
  std::string b_id;
  const fs::path a = make_project("a", "A", &a_id);
  const fs::path b = make_project("b", "B", &b_id);
  auto store = load();
  ASSERT_THAT(store->register_project(a), IsOk());
  ASSERT_THAT(store->register_project(b), IsOk());
  // The second entry is starred so that a change of place would show: it must stay at order 1 and
  // not move ahead of the first.
  Result<ProjectReference> starred = store->set_starred(b_id, true);
  ASSERT_THAT(starred, IsOk());
  EXPECT_TRUE(starred->starred);
  EXPECT_EQ(starred->order, 1u);
  EXPECT_THAT(store->set_starred("nope", true), HasMessage("Unknown project id: nope"));
}

TEST_F(RegistryStoreTest, MoveAfterPlacesEntriesAndRefusesBadTargets) {
  std::vector<std::string> ids(3);
  auto store = load();
  for (int i = 0; i < 3; ++i) {
    // Gives A, B and C, used both as folder and as project name, so the order of the names shows
    // the order of the entries.
    const std::string name(1, static_cast<char>('A' + i));
    ASSERT_THAT(store->register_project(make_project(name, name, &ids[i])), IsOk());
  }
  const std::string& a = ids[0];
  const std::string& b = ids[1];
  const std::string& c = ids[2];

  // Taking A out of A, B, C leaves B, C; putting it after C gives B, C, A. Orders are then
  // renumbered from 0 without gaps.
  Result<Entries> moved = store->move_after(a, c);
  ASSERT_THAT(moved, IsOk());
  EXPECT_THAT(names(*moved), ElementsAre("B", "C", "A"));
  for (size_t i = 0; i < moved->size(); ++i) EXPECT_EQ((*moved)[i].order, i);

  // No target means the front of the list, the one place that cannot be described as after another
  // entry.
  moved = store->move_after(a, std::nullopt);
  ASSERT_THAT(moved, IsOk());
  EXPECT_THAT(names(*moved), ElementsAre("A", "B", "C"));

  // The refused moves below must leave these bytes as they are: a bad target or an unknown id is
  // found before anything is saved.
  const std::string before = read_file(registry_file());
  EXPECT_THAT(store->move_after(b, b), HasMessage("A project cannot be placed after itself"));
  EXPECT_THAT(store->move_after(b, b), HasCode(ErrorCode::kInvalidProject));
  EXPECT_THAT(store->move_after(b, std::string_view("ghost")), HasMessage("Unknown project id: ghost"));
  EXPECT_THAT(store->move_after("ghost", a), HasMessage("Unknown project id: ghost"));
  EXPECT_THAT(names(store->list()), ElementsAre("A", "B", "C"));
  EXPECT_EQ(read_file(registry_file()), before);
}

TEST_F(RegistryStoreTest, RelocateFollowsTheProjectAndRefusesAnotherOne) {
  std::string a_id;
  const fs::path a = make_project("a", "A", &a_id);
  const fs::path other = make_project("other", "Other");
  auto store = load();
  ASSERT_THAT(store->register_project(a), IsOk());

  // The chosen folder holds a valid project, but with another id. Accepting it would make the
  // entry of one project point at the files of another.
  Result<ProjectReference> refused = store->relocate(a_id, other);
  EXPECT_THAT(refused, HasMessage("The selected folder is a different Tarnwick project"));
  EXPECT_THAT(refused, HasCode(ErrorCode::kInvalidProject));
  EXPECT_THAT(refused, HasContext("path", other.string()));

  // The id is stored in the project's own files and so moves with the folder, which is how
  // relocate can recognise the project in its new place.
  fs::rename(a, temp_ / "moved");
  // Reachability is worked out at the lookup: the store was loaded before the rename and still
  // reports the folder as gone.
  EXPECT_FALSE(store->find(a_id)->reachable);
  Result<ProjectReference> relocated = store->relocate(a_id, temp_ / "moved");
  ASSERT_THAT(relocated, IsOk());
  EXPECT_EQ(relocated->root_path, fs::canonical(temp_ / "moved").string());
  EXPECT_TRUE(relocated->reachable);
  EXPECT_EQ(store->list().size(), 1u);
}

TEST_F(RegistryStoreTest, RemoveDropsTheEntryOnlyAndUnknownIdsWriteNothing) {
  std::string a_id;
  const fs::path a = make_project("a", "A", &a_id);
  auto store = load();
  ASSERT_THAT(store->register_project(a), IsOk());
  // Both files are kept for comparison, since a save that changed nothing in the list could still
  // overwrite the backup.
  const std::string before = read_file(registry_file());
  const std::string backup_before = read_file(backup_file());
  EXPECT_THAT(store->remove("ghost"), HasMessage("Unknown project id: ghost"));
  EXPECT_EQ(read_file(registry_file()), before);
  EXPECT_EQ(read_file(backup_file()), backup_before);

  ASSERT_THAT(store->remove(a_id), IsOk());
  EXPECT_TRUE(store->list().empty());
  // Removing the last entry leaves a file with an empty list; the file itself is not deleted.
  EXPECT_EQ(read_file(registry_file()), "[]");
  EXPECT_TRUE(fs::exists(core::storage::project_file_path(a))) << "the project folder is not touched";
  EXPECT_THAT(store->find(a_id), HasMessage("Unknown project id: " + a_id));
}

TEST_F(RegistryStoreTest, RemoveDropsEveryEntryOfAHandEditedDuplicate) {
  fs::create_directories(data());
  // Two entries share the id x, which registering would not produce. The load accepts them; find
  // answers with the first, and remove drops both, so that the second does not surface in its
  // place.
  write_file(registry_file(), R"([{"id":"x","name":"one","rootPath":"/1","theme":"t","reachable":true},)"
                              R"({"id":"x","name":"two","rootPath":"/2","theme":"t","reachable":true},)"
                              R"({"id":"y","name":"three","rootPath":"/3","theme":"t","reachable":true}])");
  auto store = load();
  EXPECT_EQ(store->find("x")->name, "one") << "lookups take the first";
  ASSERT_THAT(store->remove("x"), IsOk());
  EXPECT_THAT(names(store->list()), ElementsAre("three"));
}

TEST_F(RegistryStoreTest, ListMarksProjectsWhoseFolderOrTicketsAreGone) {
  std::string gone_id;
  std::string bare_id;
  std::string taken_id;
  const fs::path gone = make_project("gone", "Gone", &gone_id);
  const fs::path bare = make_project("bare", "Bare", &bare_id);
  const fs::path taken = make_project("taken", "Taken", &taken_id);
  auto store = load();
  ASSERT_THAT(store->register_project(gone), IsOk());
  ASSERT_THAT(store->register_project(bare), IsOk());
  ASSERT_THAT(store->register_project(taken), IsOk());
  // Three ways to be unreachable: the whole folder is gone, only the tickets folder is gone while
  // the project file remains, and the folder now holds a project with another id.
  fs::remove_all(gone);
  fs::remove_all(core::storage::tickets_folder_path(bare));
  // Moved away, and another project made in its folder.
  fs::rename(taken, temp_ / "taken-moved");
  make_project("taken", "Newcomer");
  Entries entries = store->list();
  ASSERT_EQ(entries.size(), 3u);
  const std::string ids[] = {gone_id, bare_id, taken_id};
  // The entries keep the names they were registered with. In particular the third stays Taken and
  // does not pick up Newcomer from the project now in its folder.
  const std::string shown[] = {"Gone", "Bare", "Taken"};
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(shown[i]);
    EXPECT_EQ(entries[i].id, ids[i]);
    EXPECT_EQ(entries[i].name, shown[i]);
    EXPECT_FALSE(entries[i].reachable);
  }
  EXPECT_FALSE(store->find(taken_id)->reachable);
  EXPECT_EQ(store->find(taken_id)->id, taken_id);
  // Being unreachable is not written back by list or find, so a folder that is missing for a while
  // does not alter the registry.
  EXPECT_THAT(read_file(registry_file()), HasSubstr("\"reachable\": true")) << "only the copies are unreachable";
}

// Two stores over one data folder stand in for two programs. A change has to start from what the
// file holds now: one built on the list a store loaded earlier would drop the entry or the star
// saved by the other.
TEST_F(RegistryStoreTest, ARegistrationOfTheOtherProgramSurvivesALaterChange) {
  std::string desktop_id;
  std::string tool_id;
  const fs::path desktop_project = make_project("d", "Desktop", &desktop_id);
  const fs::path tool_project = make_project("t", "Tool", &tool_id);
  auto desktop = load();
  ASSERT_THAT(desktop->register_project(desktop_project), IsOk());

  // The command line tool loads the same folder and registers a project.
  auto tool = load();
  ASSERT_THAT(tool->register_project(tool_project), IsOk());

  // The desktop application's next change keeps it.
  ASSERT_THAT(desktop->set_starred(desktop_id, true), IsOk());
  EXPECT_THAT(names(desktop->list()), ElementsAre("Desktop", "Tool"));
  auto reloaded = load();
  // Read through a newly loaded store, so the check covers the file and not just the desktop
  // store's memory.
  Entries on_disk = reloaded->list();
  EXPECT_THAT(names(on_disk), ElementsAre("Desktop", "Tool"));
  EXPECT_TRUE(on_disk[0].starred);

  // And a change of the tool after that keeps the desktop's star.
  ASSERT_THAT(tool->move_after(desktop_id, tool_id), IsOk());
  on_disk = load()->list();
  EXPECT_THAT(names(on_disk), ElementsAre("Tool", "Desktop"));
  EXPECT_TRUE(on_disk[1].starred);
}

TEST_F(RegistryStoreTest, AFailedSaveLeavesMemoryAndFileAsTheyWere) {
  std::string a_id;
  std::string b_id;
  const fs::path a = make_project("a", "A", &a_id);
  const fs::path b = make_project("b", "B", &b_id);
  {
    // Registers the first project on the real file system, so that in the cases below there is a
    // registry to back up and each save writes two files.
    auto store = load();
    ASSERT_THAT(store->register_project(a), IsOk());
  }
  struct Case {
    std::string name;
    FileOp op;
    int nth;  // which call of `op` in the save fails: the backup's first, then the file's
    bool backup_written;
  };
  // The backup is written before the registry, so counts are shared between them: the 2nd rename
  // is the registry's, and the backup accounts for two flushes, which makes the 3rd the
  // registry's. Changing how often a write flushes or renames means changing these numbers.
  const Case cases[] = {
      {"the backup write fails", FileOp::kCreateNewFile, 1, false},
      {"the registry rename fails", FileOp::kRename, 2, true},
      {"the registry flush fails", FileOp::kSync, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new one for each case, so that neither counts nor a fault still waiting carry over from
    // the case before.
    FaultInjectingFileSystem faults;
    auto store = load({.file_system = &faults});
    const std::string file_before = read_file(registry_file());
    const std::string backup_before = read_file(backup_file());
    const Entries list_before = store->list();
    // Set after the load, so the count starts with the save under test.
    faults.fail_nth(c.op, c.nth, ENOSPC);

    Result<ProjectReference> registered = store->register_project(b);
    EXPECT_THAT(registered, HasCode(ErrorCode::kIo));
    EXPECT_THAT(registered, HasContext("cause", "noSpace"));
    EXPECT_THAT(registered.ok() ? "" : registered.error().message(), HasSubstr("Saving the project list failed"));
    // Memory must change only after the file is saved; otherwise the list would show a project
    // that is lost at the next load.
    EXPECT_EQ(store->list(), list_before);
    EXPECT_EQ(read_file(registry_file()), file_before);
    if (c.backup_written) {
      // A backup written before the failure holds the registry's current bytes, so it is still a
      // correct copy of the last good list.
      EXPECT_EQ(read_file(backup_file()), file_before);
    } else {
      EXPECT_EQ(read_file(backup_file()), backup_before);
    }
    // The store still works once the fault is past.
    ASSERT_THAT(store->set_starred(a_id, false), IsOk());
  }
}

TEST_F(RegistryStoreTest, SettingsChangesWriteProjectFileAgentFilesThenTheEntry) {
  std::string id;
  const fs::path root = make_project("p", "Old name", &id);
  auto store = load();
  ASSERT_THAT(store->register_project(root), IsOk());
  // Starred first because the star belongs to the list entry and not to the project's settings:
  // rewriting the entry after a rename must carry it over.
  ASSERT_THAT(store->set_starred(id, true), IsOk());
  const fs::path agents = core::storage::project_folder_path(root) / "AGENTS.md";

  Result<ProjectReference> renamed = store->update_name(id, "New name");
  ASSERT_THAT(renamed, IsOk());
  EXPECT_EQ(renamed->name, "New name");
  EXPECT_TRUE(renamed->starred);
  EXPECT_TRUE(renamed->reachable);
  // One change must show up in three places: the project file, the agent instructions and the
  // registry entry.
  EXPECT_THAT(read_file(core::storage::project_file_path(root)), HasSubstr("New name"));
  EXPECT_THAT(read_file(agents), HasSubstr("New name"));
  EXPECT_THAT(read_file(registry_file()), HasSubstr("New name"));

  Result<ProjectReference> labelled = store->add_label(id, "bug", "Bug", "red");
  ASSERT_THAT(labelled, IsOk());
  EXPECT_EQ(labelled->labels.at("bug").name, "Bug");
  ASSERT_THAT(store->set_property_enabled(id, core::ticket::Property::kDue, true), IsOk());
  // Setting the days must leave the property enabled by the call before it, so both values are
  // checked together.
  Result<ProjectReference> days = store->set_attention_days(id, 3);
  ASSERT_THAT(days, IsOk());
  EXPECT_TRUE(days->properties.due.enabled);
  EXPECT_EQ(days->properties.due.attention_days, 3u);
  EXPECT_EQ(store->find(id)->properties.due.attention_days, 3u);
}

TEST_F(RegistryStoreTest, ARefusedSettingWritesNothing) {
  std::string id;
  const fs::path root = make_project("p", "Name", &id);
  auto store = load();
  ASSERT_THAT(store->register_project(root), IsOk());
  const std::string project_before = read_file(core::storage::project_file_path(root));
  const std::string registry_before = read_file(registry_file());

  // Spaces alone count as an empty name, which shows that the length is not judged on the raw
  // text.
  EXPECT_THAT(store->update_name(id, "   "), HasMessage("A project name is a single line of 1 to 120 characters"));
  EXPECT_THAT(store->remove_label(id, "nope"), HasCode(ErrorCode::kParseFailed));
  EXPECT_THAT(store->update_theme("ghost", "clay"), HasMessage("Unknown project id: ghost"));
  EXPECT_EQ(read_file(core::storage::project_file_path(root)), project_before);
  EXPECT_EQ(read_file(registry_file()), registry_before);
}

TEST_F(RegistryStoreTest, ASettingsChangeThatFailsAtTheAgentFilesKeepsTheProjectFileChange) {
  std::string id;
  const fs::path root = make_project("p", "Name", &id);
  FaultInjectingFileSystem faults;
  auto store = load({.file_system = &faults});
  ASSERT_THAT(store->register_project(root), IsOk());
  const std::string registry_before = read_file(registry_file());
  // Counted from now: the project file is the first new file of the change,
  // AGENTS.md the second.
  faults.fail_nth(FileOp::kCreateNewFile, 2, EIO);

  Result<ProjectReference> renamed = store->update_name(id, "Changed");
  EXPECT_THAT(renamed, HasCode(ErrorCode::kIo));
  EXPECT_THAT(renamed, HasContext("fileName", "AGENTS.md"));
  EXPECT_THAT(read_file(core::storage::project_file_path(root)), HasSubstr("Changed"));
  EXPECT_EQ(read_file(registry_file()), registry_before);
  // The next refresh reads the new name from the project file.
  EXPECT_EQ(store->find(id)->name, "Changed");
}

TEST_F(RegistryStoreTest, AProjectFileThatCannotBeSavedFailsWithItsOwnAction) {
  std::string id;
  const fs::path root = make_project("p", "Name", &id);
  FaultInjectingFileSystem faults;
  auto store = load({.file_system = &faults});
  ASSERT_THAT(store->register_project(root), IsOk());
  // The first new file of a settings change is the project file, so the error must speak of
  // project settings and not of the project list.
  faults.fail_nth(FileOp::kCreateNewFile, 1, ENOSPC);
  Result<ProjectReference> renamed = store->update_name(id, "Changed");
  EXPECT_THAT(renamed, HasMessage("Saving project settings failed for tarnwick.yaml. The volume it is on has no "
                                  "space left."));
}

// Runs `body` in a child process as an unprivileged user, so that a folder
// root may write to is read-only to it; answers the child's exit status.
template <typename Body>
int run_unprivileged(Body body) {
  const pid_t child = fork();
  if (child == 0) {
    // The order matters: once the user id is given up, the process may no longer change its
    // groups. Exit status 90 means the switch was refused, as it is when the tests run without the
    // privilege to do it.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(90);
    // _exit leaves without unwinding or running exit handlers, so the child does not destroy the
    // fixture and delete the temporary folder the parent is still using.
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  // 99 stands for a child that did not exit normally, for example one ended by a signal, and
  // differs from the numbers the bodies return.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST_F(RegistryStoreTest, AReadOnlyDataFolderLoadsButRefusesEveryChange) {
  std::string id;
  const fs::path root = make_project("p", "Name", &id);
  {
    auto store = load();
    ASSERT_THAT(store->register_project(root), IsOk());
  }
  const std::string registry_before = read_file(registry_file());
  // The child must be able to pass through and read the temporary folder without being able to
  // write to it.
  fs::permissions(temp_.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec |
                                    fs::perms::group_read | fs::perms::group_exec);
  // The child reports through its exit status, since a failed expectation recorded in its own
  // memory would not reach the parent: 1 is a failed load, 2 a wrong answer to the change, 3 a
  // star kept in memory after the failed save.
  const int status = run_unprivileged([&] {
    auto store = RegistryStore::load(data());
    if (!store.ok()) return 1;
    Result<ProjectReference> starred = (*store)->set_starred(id, true);
    // The message names the backup because that is the first file a save writes, so the registry
    // is not reached.
    if (starred.ok() || starred.error().message() != "Saving the project list failed for " +
                                                         std::string(kBackupFileName) +
                                                         ". The file or the folder it is in is read-only.") {
      return 2;
    }
    if ((*store)->list().front().starred) return 3;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_file(registry_file()), registry_before);

  // Without a backup the load itself cannot complete.
  fs::remove(backup_file());
  // With a backup present the load had nothing to write. Without one it must first copy the
  // registry, which this user cannot do, so the load fails with the same message as a save.
  const int without_backup = run_unprivileged([&] {
    auto store = RegistryStore::load(data());
    if (store.ok()) return 1;
    return store.error().message() == "Saving the project list failed for " + std::string(kBackupFileName) +
                                          ". The file or the folder it is in is read-only."
               ? 0
               : 2;
  });
  EXPECT_EQ(without_backup, 0);
}

}  // namespace
}  // namespace tarnwick::registry
