/*
 * Tests creating, reading, changing and cleaning up project folders on a real temporary directory,
 * checking both the answered Result and what is left on disk. A shared fixture points at a project
 * root that does not exist yet, and test bodies drive the store either through the real file
 * system or through a wrapper. One wrapper records the calls that change the disk; the other fails
 * a chosen call or runs a hook just before it, which is how saves by a person and rival creations
 * are placed at an exact step. Counts such as "second create" rest on the write order that the
 * first creation test pins down, so a change of that order shifts the failure tables too.
 */
#include "core/storage/project_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/project/agent_files.h"
#include "core/storage/agent_instructions.h"
#include "core/storage/atomic_write.h"
#include "core/storage/fault_injecting_file_system.h"
#include "core/storage/project_paths.h"
#include "core/storage/run_as_nobody_test_support.h"
#include "core/storage/storage_test_support.h"
#include "support/random.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::core::storage {
namespace {

namespace fs = std::filesystem;
using ::tarnwick::testing::HasCode;
using ::tarnwick::testing::HasContext;
using ::tarnwick::testing::HasMessage;
using ::tarnwick::testing::IsOk;
using ::tarnwick::testing::read_file;
using ::tarnwick::testing::TempDir;
using ::tarnwick::testing::write_file;
using test_support::entries_of;
using test_support::is_transient_name;
using test_support::RunAsNobody;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The same instant as created_at in kProjectFile below; the creation test compares the written
// file with that text, so the two must change together.
constexpr char kCreatedAt[] = "2026-07-29T09:12:31Z";

// Tests cut into this text by byte offset. The first line is 27 bytes and a line feed, so the id
// value starts at 32 and is 36 long, and the "v1" of the format stands at 25. Changing the first
// two lines means changing those offsets.
constexpr char kProjectFile[] =
    "format: tarnwick.project/v1\n"
    "id: 7c9e6679-7425-40de-944b-e07fc1f90ae7\n"
    "name: Demo\n"
    "key: TW\n"
    "theme: indigo\n"
    "created_at: 2026-07-29T09:12:31Z\n"
    "people: {}\n"
    "labels: {}\n";

// Passes every call on and writes down, in order, the calls that put
// something on disk, as "op name" with the last path component.
class RecordingFileSystem final : public FileSystem {
 public:
  // Filled in call order and read directly by the tests. Entries are added before the call is
  // passed on, so an attempt that fails is listed as well.
  std::vector<std::string> calls;

  std::error_code create_new_file(const fs::path& path, mode_t mode, int* fd) override {
    note("create", path);
    return base_.create_new_file(path, mode, fd);
  }
  // Writing, flushing, closing and reading are passed on without a note, so the recorded list does
  // not depend on how many pieces a file is written in.
  std::error_code write_some(int fd, std::string_view bytes, size_t* written) override {
    return base_.write_some(fd, bytes, written);
  }
  std::error_code sync(int fd) override { return base_.sync(fd); }
  std::error_code set_mode(int fd, mode_t mode) override { return base_.set_mode(fd, mode); }
  std::error_code close(int fd) override { return base_.close(fd); }
  std::error_code open_directory(const fs::path& path, int* fd) override { return base_.open_directory(path, fd); }
  std::error_code mode_of(const fs::path& path, mode_t* mode) override { return base_.mode_of(path, mode); }
  // Noted by its target, since the source is a temporary name.
  std::error_code rename(const fs::path& from, const fs::path& to) override {
    note("rename to", to);
    return base_.rename(from, to);
  }
  std::error_code exchange(const fs::path& first, const fs::path& second) override {
    note("exchange", second);
    return base_.exchange(first, second);
  }
  // Gets its own word so that a test can tell the rename that refuses an existing target from the
  // plain one that replaces it.
  std::error_code rename_no_replace(const fs::path& from, const fs::path& to) override {
    note("claim", to);
    return base_.rename_no_replace(from, to);
  }
  // A folder whose parent is missing can be asked for more than once, so "mkdir" entries may
  // repeat.
  std::error_code make_directory(const fs::path& path, mode_t mode) override {
    note("mkdir", path);
    return base_.make_directory(path, mode);
  }
  std::error_code list_directory(const fs::path& path, std::vector<DirectoryEntry>* entries) override {
    return base_.list_directory(path, entries);
  }
  std::error_code lock_folder(const fs::path& path, int* fd) override { return base_.lock_folder(path, fd); }
  std::error_code remove(const fs::path& path) override {
    note("remove", path);
    return base_.remove(path);
  }
  std::error_code read_file(const fs::path& path, std::string* bytes) override { return base_.read_file(path, bytes); }

 private:
  // Reduces a temporary name to the file it stands for: in ".AGENTS.md.tarnwick-x" the marker is
  // found at 10, so nine characters from position 1 give "(temporary AGENTS.md)". The folder name
  // ".tarnwick" has no dash after it and is kept as it is.
  void note(const char* op, const fs::path& path) {
    std::string name = path.filename().string();
    // Temporary names differ on every run.
    if (name.find(".tarnwick-") != std::string::npos)
      name = "(temporary " + name.substr(1, name.find(".tarnwick-") - 1) + ")";
    calls.push_back(std::string(op) + " " + name);
  }

  // The real file system, so a recorded creation leaves real files that the test can then read
  // back.
  FileSystem& base_ = system_file_system();
};

// Each test gets its own temporary directory. The root inside it starts out missing, so a test
// that needs an existing folder has to make it first.
class ProjectStoreTest : public ::testing::Test {
 protected:
  // The project root; deliberately not created, so creation makes it.
  fs::path root() const { return dir_ / "work"; }
  fs::path dot() const { return project_folder_path(root()); }

  // Passes no theme, so a project made here takes the default, and uses the key TW that
  // kProjectFile also holds.
  Result<project::ProjectDocument> create(FileSystem& fs, std::string_view name = "Demo") {
    return initialize_project(fs, root(), name, "TW", std::nullopt, kCreatedAt);
  }
  Result<project::ProjectDocument> create(std::string_view name = "Demo") { return create(system_file_system(), name); }

  TempDir dir_;
};

// Walks one path through its possible states: no folder, no file, a link to nothing, a folder, a
// plain file. Only what stands there counts, not whether it could be read as a project.
TEST_F(ProjectStoreTest, HoldsProjectFollowsTheProjectFile) {
  EXPECT_FALSE(holds_project(root()));
  fs::create_directories(dot());
  EXPECT_FALSE(holds_project(root()));
  // The link itself exists but its target does not; since links are followed, this still counts as
  // no project.
  fs::create_symlink(root() / "nowhere", dot() / "tarnwick.yaml");
  EXPECT_FALSE(holds_project(root()));
  fs::remove(dot() / "tarnwick.yaml");
  // A folder under the file's name is enough for true. Creation relies on the same view and
  // refuses such a folder instead of writing into it.
  fs::create_directory(dot() / "tarnwick.yaml");
  EXPECT_TRUE(holds_project(root()));
  fs::remove(dot() / "tarnwick.yaml");
  write_file(dot() / "tarnwick.yaml", "anything");
  EXPECT_TRUE(holds_project(root()));
}

TEST_F(ProjectStoreTest, ReadsTheProjectBack) {
  // The root is still missing here; write_file makes the folders on the way.
  write_file(dot() / "tarnwick.yaml", kProjectFile);
  Result<project::ProjectDocument> read = read_project(root());
  ASSERT_THAT(read, IsOk());
  EXPECT_EQ(read->project().name, "Demo");
  EXPECT_EQ(read->project().key, "TW");
  // The document keeps the text byte for byte, which is what lets a later change preserve a
  // person's own formatting.
  EXPECT_EQ(read->text(), kProjectFile);
  // The file may be a link to the real one.
  fs::rename(dot() / "tarnwick.yaml", root() / "real.yaml");
  fs::create_symlink(root() / "real.yaml", dot() / "tarnwick.yaml");
  EXPECT_THAT(read_project(root()), IsOk());
}

TEST_F(ProjectStoreTest, ReadRefusals) {
  const std::string path = (dot() / "tarnwick.yaml").string();
  // One row per way the read can fail. An empty message means that only the code is checked. The
  // bad byte of the first UTF-8 row is at 35: 28 bytes of format line, then the 7 of "name: D". In
  // the second, a three-byte sequence starts at 6 and ends after two bytes.
  struct Case {
    const char* label;
    std::optional<std::string> bytes;  // none: no file
    ErrorCode code;
    std::string message;
  } cases[] = {
      {"missing", std::nullopt, ErrorCode::kIo,
       "Reading project metadata failed for tarnwick.yaml. It is no longer where Tarnwick expected to find it."},
      {"not UTF-8", std::string("format: tarnwick.project/v1\nname: D\xE9mo\n"), ErrorCode::kInvalidProject,
       "tarnwick.yaml is not UTF-8: invalid utf-8 sequence of 1 bytes from index 35"},
      {"not UTF-8 at the end", std::string("name: \xE2\x82"), ErrorCode::kInvalidProject,
       "tarnwick.yaml is not UTF-8: incomplete utf-8 byte sequence from index 6"},
      {"empty", std::string(), ErrorCode::kInvalidProject, ""},
      {"reader fault with a line", std::string(kProjectFile) + "people: 3\n", ErrorCode::kInvalidProject, ""},
      {"bad key", std::string(kProjectFile).replace(std::string(kProjectFile).find("key: TW"), 7, "key: tw"),
       ErrorCode::kInvalidProject,
       "key is the immutable prefix of every ticket key, so it must be uppercase letters and digits starting with a "
       "letter; found \"tw\""},
      {"newer format", std::string(kProjectFile).replace(25, 2, "v2"), ErrorCode::kUnsupportedVersion,
       "This project declares tarnwick.project/v2. This build reads tarnwick.project/v1, so the project is shown "
       "read-only instead of being migrated."},
  };
  for (const auto& c : cases) {
    // Takes the previous row's file away, so the row without bytes really finds nothing.
    fs::remove_all(dot());
    if (c.bytes) write_file(dot() / "tarnwick.yaml", *c.bytes);
    Result<project::ProjectDocument> read = read_project(root());
    ASSERT_FALSE(read.ok()) << c.label;
    EXPECT_THAT(read, HasCode(c.code)) << c.label;
    if (!c.message.empty()) {
      EXPECT_THAT(read, HasMessage(c.message)) << c.label;
    }
    // Each refusal can be put right by the person, by fixing the file or the folder, so all of
    // them must be marked recoverable and name the file.
    EXPECT_TRUE(read.error().recoverable()) << c.label;
    EXPECT_THAT(read, HasContext("path", path)) << c.label;
    // The parser's line number stays behind.
    EXPECT_EQ(read.error().context_value("line"), nullptr) << c.label;
  }
}

// Neither a folder nor a FIFO is a project file. Opening a FIFO for reading normally blocks until
// a writer comes, so a read that simply opened the path would hang this test rather than fail it.
TEST_F(ProjectStoreTest, ReadingAFolderOrAFifoFails) {
  fs::create_directories(dot() / "tarnwick.yaml");
  EXPECT_THAT(read_project(root()), HasCode(ErrorCode::kIo));
  fs::remove(dot() / "tarnwick.yaml");
  ASSERT_EQ(::mkfifo((dot() / "tarnwick.yaml").c_str(), 0644), 0);
  EXPECT_THAT(read_project(root()), HasCode(ErrorCode::kIo));
}

// Pins the order of the writes, the content of each file and that the result reads back as the
// same project. The failure tests further down count their calls from the order shown here.
TEST_F(ProjectStoreTest, CreatesEveryFileInOrder) {
  RecordingFileSystem recording;
  Result<project::ProjectDocument> created = create(recording);
  ASSERT_THAT(created, IsOk());
  // The folders come first, in whatever order the parents are found
  // missing; then the files, one after the other.
  std::vector<std::string> files;
  for (const std::string& call : recording.calls) {
    // True only when the entry begins with "mkdir ": rfind from position 0 can match nowhere else.
    if (call.rfind("mkdir ", 0) == 0) {
      EXPECT_THAT(files, IsEmpty()) << call << " after a file";
    } else {
      files.push_back(call);
    }
  }
  // The project file goes first, and by a claim, so a creation that loses a race stops before it
  // writes any agent file. The two agent files are written under a temporary name and renamed;
  // PROJECT.md is created straight under its own name.
  EXPECT_THAT(files, ElementsAre("create (temporary tarnwick.yaml)", "claim tarnwick.yaml",
                                 "create (temporary AGENTS.md)", "rename to AGENTS.md", "create (temporary CLAUDE.md)",
                                 "rename to CLAUDE.md", "create PROJECT.md"));
  // A superset check, because missing parents may lead to repeated attempts at the same folder.
  EXPECT_THAT(recording.calls, ::testing::IsSupersetOf({"mkdir work", "mkdir .tarnwick", "mkdir tickets"}));

  const project::Project& project = created->project();
  EXPECT_TRUE(support::is_uuid(project.id));
  // is_uuid is joined by a check for capitals, so the id is held to lowercase letters.
  EXPECT_EQ(project.id.find_first_of("ABCDEF"), std::string::npos);
  EXPECT_EQ(project.name, "Demo");
  EXPECT_EQ(project.theme, "indigo");
  EXPECT_EQ(project.created_at, kCreatedAt);
  // Puts the fresh random id over the sample one, 36 bytes from offset 32; the rest of the file
  // must match the sample exactly.
  EXPECT_EQ(read_file(dot() / "tarnwick.yaml"), std::string(kProjectFile).replace(32, 36, project.id));
  EXPECT_EQ(read_file(dot() / "AGENTS.md"), project::render_agent_contract(project));
  EXPECT_EQ(read_file(dot() / "CLAUDE.md"), project::render_claude_pointer());
  EXPECT_EQ(read_file(dot() / "PROJECT.md"), "# Project instructions\n");
  EXPECT_THAT(entries_of(dot()), ElementsAre("AGENTS.md", "CLAUDE.md", "PROJECT.md", "tarnwick.yaml", "tickets"));
  EXPECT_THAT(entries_of(dot() / "tickets"), IsEmpty());

  // What was created reads back as the same project, and is up to date.
  Result<project::ProjectDocument> read = read_project(root());
  ASSERT_THAT(read, IsOk());
  EXPECT_EQ(read->project(), project);
  EXPECT_EQ(read->text(), created->text());
  EXPECT_THAT(reconcile_agent_instructions(root(), *read), IsEmpty());
}

// Here .tarnwick exists before the creation but holds no project file, so the creation goes ahead
// around the person's PROJECT.md. The theme given must also reach the file instead of the default.
TEST_F(ProjectStoreTest, CreationKeepsTheUsersProjectInstructions) {
  write_file(dot() / "PROJECT.md", "mine\n");
  ASSERT_THAT(initialize_project(root(), "Demo", "TW", "rose", kCreatedAt), IsOk());
  EXPECT_EQ(read_file(dot() / "PROJECT.md"), "mine\n");
  Result<project::ProjectDocument> read = read_project(root());
  ASSERT_THAT(read, IsOk());
  EXPECT_EQ(read->project().theme, "rose");
}

// No row may write anything, so the root is never removed between rows and must still be missing
// after each.
TEST_F(ProjectStoreTest, RefusalsComeBeforeAnyWrite) {
  const std::string name_rule = "A project name is a single line of 1 to 120 characters";
  const std::string key_rule =
      "Project key must start with a letter and use only uppercase letters and digits, such as TW";
  const std::string theme_rule = "Theme must be a preset id with no spaces, such as indigo";
  // One character over the limit. Its row adds blanks around it, which are trimmed before counting
  // and so are not what makes it too long.
  std::string long_name(121, 'n');
  // The key is taken as given and not trimmed, so " TW" is refused. The row with both a bad key
  // and a bad theme shows that the key is judged first. Name refusals carry no context; the others
  // carry the refused value.
  struct Case {
    const char* label;
    std::string name;
    std::string key;
    std::optional<std::string> theme;
    std::string message;
    std::string context_key;  // empty: no context at all
    std::string context_value;
  } cases[] = {
      {"blank name", " \t\u3000 ", "TW", std::nullopt, name_rule, "", ""},
      {"121 characters", "  " + long_name + "  ", "TW", std::nullopt, name_rule, "", ""},
      {"two lines", "Demo\nSecond", "TW", std::nullopt, name_rule, "", ""},
      {"lowercase key", "Demo", "tw", std::nullopt, key_rule, "projectKey", "tw"},
      {"key with blank", "Demo", " TW", std::nullopt, key_rule, "projectKey", " TW"},
      {"empty key", "Demo", "", std::nullopt, key_rule, "projectKey", ""},
      {"key before theme", "Demo", "T-W", "bad theme", key_rule, "projectKey", "T-W"},
      {"theme with blank", "Demo", "TW", "deep blue", theme_rule, "theme", "deep blue"},
      {"empty theme", "Demo", "TW", "", theme_rule, "theme", ""},
  };
  for (const auto& c : cases) {
    // Turns an owned theme into a view of it, keeping "none" apart from the empty string: none
    // means the default theme, while an empty one is refused.
    const std::optional<std::string_view> theme = c.theme ? std::optional<std::string_view>(*c.theme) : std::nullopt;
    Result<project::ProjectDocument> created = initialize_project(root(), c.name, c.key, theme, kCreatedAt);
    EXPECT_THAT(created, HasCode(ErrorCode::kInvalidProject)) << c.label;
    EXPECT_THAT(created, HasMessage(c.message)) << c.label;
    if (created.ok()) continue;
    EXPECT_TRUE(created.error().recoverable()) << c.label;
    if (c.context_key.empty()) {
      EXPECT_THAT(created.error().context(), IsEmpty()) << c.label;
    } else {
      // Compares the whole context, so an extra entry fails as well as a wrong value.
      EXPECT_EQ(created.error().context(), (core::error::Context{{c.context_key, c.context_value}})) << c.label;
    }
    // Not even the root folder may have been made.
    EXPECT_FALSE(fs::exists(root())) << c.label;
  }
}

// Checks each name twice, in the answered document and after reading the file back, so a name such
// as "a: b" that was written without quoting would show up in the second check.
TEST_F(ProjectStoreTest, NamesAreTrimmedAndCountedInCharacters) {
  struct Case {
    const char* label;
    std::string name;
    std::string stored;
  } cases[] = {
      {"blanks around", "  Demo \u00a0", "Demo"},
      {"120 two-byte characters", std::string(120 * 2, '\0'), ""},
      {"carriage return inside", "Demo\rTwo", "Demo\rTwo"},
      {"needs quoting", "a: b", "a: b"},
  };
  // Overwrites the 240 zero bytes pair by pair with a two-byte letter, the last pair at 238. The
  // name is then 240 bytes but 120 characters, so it passes only if the limit counts characters.
  for (size_t i = 0; i < 120; ++i) cases[1].name.replace(2 * i, 2, "\xC3\xA9");
  cases[1].stored = cases[1].name;
  for (const auto& c : cases) {
    // A project left by the previous row would make the next creation a refusal.
    fs::remove_all(root());
    Result<project::ProjectDocument> created = create(c.name);
    ASSERT_THAT(created, IsOk()) << c.label;
    EXPECT_EQ(created->project().name, c.stored) << c.label;
    Result<project::ProjectDocument> read = read_project(root());
    ASSERT_THAT(read, IsOk()) << c.label;
    EXPECT_EQ(read->project().name, c.stored) << c.label;
  }
}

// Runs once with a real project file and once with a folder of that name; both count as an
// existing project.
TEST_F(ProjectStoreTest, AnExistingProjectIsNeverTouched) {
  for (bool as_folder : {false, true}) {
    fs::remove_all(root());
    if (as_folder) {
      fs::create_directories(dot() / "tarnwick.yaml");
    } else {
      write_file(dot() / "tarnwick.yaml", kProjectFile);
    }
    Result<project::ProjectDocument> created = create();
    EXPECT_THAT(created, HasCode(ErrorCode::kInvalidProject));
    EXPECT_THAT(created, HasMessage("This folder already holds a Tarnwick project"));
    EXPECT_THAT(created, HasContext("path", (dot() / "tarnwick.yaml").string()));
    // No tickets folder and no agent files: the refusal came before the first write.
    EXPECT_THAT(entries_of(dot()), ElementsAre("tarnwick.yaml"));
  }
}

// Each failing step in a folder without .tarnwick: the error is the step's,
// and everything the attempt made is gone again, so no left-behind context.
TEST_F(ProjectStoreTest, AFailedCreationInANewFolderCleansUp) {
  // nth counts calls of one kind only. New files come in the order tarnwick.yaml, AGENTS.md,
  // CLAUDE.md (all temporary), then PROJECT.md, so the 2nd is AGENTS.md and the 4th PROJECT.md.
  // Plain renames start at AGENTS.md, which makes the 2nd CLAUDE.md; the project file's claim is a
  // kind of its own.
  struct Case {
    const char* label;
    FileOp op;
    int nth;
    int errno_value;
    ErrorCode code;
    std::string message;
  } cases[] = {
      {"tickets folder", FileOp::kMakeDirectory, 1, EACCES, ErrorCode::kPermissionDenied,
       "Creating the project folder failed for tickets. The file or the folder it is in is read-only."},
      {"a parent folder", FileOp::kMakeDirectory, 4, ENOSPC, ErrorCode::kIo,
       "Creating the project folder failed for tickets. The volume it is on has no space left."},
      {"project file", FileOp::kCreateNewFile, 1, ENOSPC, ErrorCode::kIo,
       "Creating the project failed for tarnwick.yaml. The volume it is on has no space left."},
      {"project file flush", FileOp::kSync, 1, EIO, ErrorCode::kIo, "Creating the project failed for tarnwick.yaml."},
      {"project file claim", FileOp::kRenameNoReplace, 1, EIO, ErrorCode::kIo,
       "Creating the project failed for tarnwick.yaml."},
      {"AGENTS.md", FileOp::kCreateNewFile, 2, EACCES, ErrorCode::kPermissionDenied,
       "Creating the project failed for AGENTS.md. The file or the folder it is in is read-only."},
      {"CLAUDE.md", FileOp::kRename, 2, ENOSPC, ErrorCode::kIo,
       "Creating the project failed for CLAUDE.md. The volume it is on has no space left."},
      {"PROJECT.md", FileOp::kCreateNewFile, 4, ENOSPC, ErrorCode::kIo,
       "Creating the project failed for PROJECT.md. The volume it is on has no space left."},
  };
  for (const auto& c : cases) {
    // Each row needs a folder without .tarnwick; if one remained, the clean-up would be skipped
    // and the row would test something else.
    fs::remove_all(root());
    FaultInjectingFileSystem faulty;
    faulty.fail_nth(c.op, c.nth, c.errno_value);
    Result<project::ProjectDocument> created = create(faulty);
    EXPECT_THAT(created, HasCode(c.code)) << c.label;
    if (created.ok()) continue;
    // Compares only the beginning of the message, so a row may leave out what follows it, as the
    // EIO rows do.
    EXPECT_EQ(created.error().message().rfind(c.message, 0), 0u) << c.label << ": " << created.error().message();
    // With the clean-up complete there is nothing to report, so neither key may be present, not
    // even with an empty value.
    EXPECT_EQ(created.error().context_value("leftBehindPaths"), nullptr) << c.label;
    EXPECT_EQ(created.error().context_value("leftBehindReason"), nullptr) << c.label;
    // The root folder itself is the user's: it stays, empty.
    EXPECT_FALSE(fs::exists(dot())) << c.label;
  }
}

TEST_F(ProjectStoreTest, ACleanupThatCannotFinishNamesWhatRemains) {
  FaultInjectingFileSystem faulty;
  // The project file is already claimed at this point, so the clean-up has a real file to remove.
  faulty.fail_nth(FileOp::kCreateNewFile, 2, EACCES);  // AGENTS.md
  // Removals: AGENTS.md's temporary file, then the clean-up's AGENTS.md,
  // CLAUDE.md, PROJECT.md and tarnwick.yaml (the 5th), tickets, .tarnwick.
  faulty.fail_nth(FileOp::kRemove, 5, EBUSY);
  Result<project::ProjectDocument> created = create(faulty);
  EXPECT_THAT(created, HasCode(ErrorCode::kPermissionDenied));
  // The project folder is named as well, because it cannot be removed while the project file is in
  // it. The empty tickets folder was removed and is not named. The order is that of the claims,
  // file before folder.
  EXPECT_THAT(created, HasContext("leftBehindPaths", (dot() / "tarnwick.yaml").string() + "\n" + dot().string()));
  EXPECT_THAT(created, HasContext("leftBehindReason", "Cleanup was attempted, but these claimed paths remained"));
  EXPECT_THAT(entries_of(dot()), ElementsAre("tarnwick.yaml"));
}

// The folder stood there before, so its content may be the person's, and the failed creation
// leaves even its own files in place and reports them.
TEST_F(ProjectStoreTest, AFailedCreationInAnExistingFolderRemovesNothing) {
  write_file(dot() / "PROJECT.md", "the user's own\n");
  FaultInjectingFileSystem faulty;
  faulty.fail_nth(FileOp::kCreateNewFile, 2, EACCES);  // AGENTS.md
  Result<project::ProjectDocument> created = create(faulty);
  EXPECT_THAT(created, HasCode(ErrorCode::kPermissionDenied));
  EXPECT_THAT(created, HasMessage("Creating the project failed for AGENTS.md. The file or the folder it is in is "
                                  "read-only."));
  // PROJECT.md is a claimed path and exists, yet is not named, since it was there before the
  // attempt; the same holds for .tarnwick itself.
  EXPECT_THAT(created,
              HasContext("leftBehindPaths", (dot() / "tarnwick.yaml").string() + "\n" + (dot() / "tickets").string()));
  EXPECT_THAT(created, HasContext("leftBehindReason",
                                  "Cleanup was skipped because .tarnwick existed before this create attempt"));
  EXPECT_THAT(entries_of(dot()), ElementsAre("PROJECT.md", "tarnwick.yaml", "tickets"));
  EXPECT_EQ(read_file(dot() / "PROJECT.md"), "the user's own\n");
}

// Calls the clean-up directly on a finished project with a ticket in it. The four files go, but
// the ticket keeps both folders from being empty, so they stay and are answered.
TEST_F(ProjectStoreTest, CleanupRemovesOnlyEmptyFolders) {
  ASSERT_THAT(create(), IsOk());
  write_file(dot() / "tickets" / "TW-1k" / "ticket.md", "someone's ticket");
  EXPECT_THAT(cleanup_failed_project_initialization(root()), ElementsAre(dot() / "tickets", dot()));
  EXPECT_EQ(read_file(dot() / "tickets" / "TW-1k" / "ticket.md"), "someone's ticket");
  EXPECT_THAT(entries_of(dot()), ElementsAre("tickets"));

  fs::remove_all(dot() / "tickets" / "TW-1k");
  // The four files are already gone, and their failed removals are ignored. The tickets folder has
  // to go before the project folder, which is empty only then.
  EXPECT_THAT(cleanup_failed_project_initialization(root()), IsEmpty());
  EXPECT_FALSE(fs::exists(dot()));
  EXPECT_THAT(project_initialization_paths(root()),
              ElementsAre(dot() / "AGENTS.md", dot() / "CLAUDE.md", dot() / "PROJECT.md", dot() / "tarnwick.yaml",
                          dot() / "tickets", dot()));
}

// A person's edit of the project file saved while a change of ours is
// being written (renamed into place as sed -i does, or written over in place
// as an editor does), after our read: the person's edit is kept and the
// change is made again from it, both in one file.
TEST_F(ProjectStoreTest, AHandEditSavedDuringAChangeIsKeptWithTheChange) {
  // Changes two separate places, so a merge that kept only part of the person's save would be
  // noticed. Both search texts are 10 bytes long and must be in the file, or replace would throw.
  const auto hand_edit = [](const std::string& text) {
    std::string edited = text;
    edited.replace(edited.find("name: Demo"), 10, "name: Renamed by hand");
    edited.replace(edited.find("labels: {}"), 10, "labels:\n  hand:\n    name: Hand\n");
    return edited;
  };
  // The two moments lie after our read of the file: while our new text is flushed, and just before
  // it is swapped in.
  enum class When { kOurFlush, kOurExchange };
  const struct {
    const char* name;
    When when;
    bool in_place;
  } cases[] = {
      {"renamed into place while ours is flushed", When::kOurFlush, false},
      {"renamed into place right before our exchange", When::kOurExchange, false},
      {"written in place right before our exchange", When::kOurExchange, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root());
    ASSERT_THAT(create(), IsOk());
    const fs::path file = project_file_path(root());
    // Saves once, however often the hook runs. The flag is behind a shared_ptr so that copies of
    // the lambda share it; without it the save would be repeated at each retry of the change.
    const auto save_by_hand = [&, saved = std::make_shared<bool>(false)] {
      if (*saved) return;
      *saved = true;
      const std::string edited = hand_edit(read_file(file));
      if (c.in_place) {
        // Writes into the same file, whereas the other branch puts a new file under the name. A
        // change has to notice both.
        write_file(file, edited);
      } else {
        write_file(dot() / "tarnwick.yaml.sed", edited);
        fs::rename(dot() / "tarnwick.yaml.sed", file);
      }
    };
    FaultInjectingFileSystem faulty;
    if (c.when == When::kOurFlush) {
      faulty.before_nth(FileOp::kSync, 1, save_by_hand);
    } else {
      // This hook runs before each exchange, also those of a retry; the flag in save_by_hand
      // limits the save to the first.
      faulty.before_exchange([&](const auto&, const auto&) { save_by_hand(); });
    }

    // The change function may be called again on a freshly read document, so it keeps no state of
    // its own and adds the label to whatever it is given.
    Result<project::ProjectDocument> changed = change_project_file(
        faulty, root(), [](project::ProjectDocument& d) { return d.add_label("ui", "UI", "blue"); });
    ASSERT_THAT(changed, IsOk());
    // The answered document must already hold the person's new name, not the one that was first
    // read.
    EXPECT_EQ(changed->project().name, "Renamed by hand");
    Result<project::ProjectDocument> on_disk = read_project(root());
    ASSERT_THAT(on_disk, IsOk());
    EXPECT_EQ(on_disk->project().name, "Renamed by hand");
    EXPECT_TRUE(on_disk->project().labels.contains("hand"));
    EXPECT_TRUE(on_disk->project().labels.contains("ui"));
    // Neither a temporary file of ours nor the person's .sed file may remain.
    EXPECT_THAT(entries_of(dot()), ElementsAre("AGENTS.md", "CLAUDE.md", "PROJECT.md", "tarnwick.yaml", "tickets"));
  }
}

// A person who saves the project file again each time our change is about
// to land: after a few attempts the change is refused, and the file is the
// person's last save.
TEST_F(ProjectStoreTest, AChangeOfAFileThatKeepsChangingIsRefused) {
  ASSERT_THAT(create(), IsOk());
  const fs::path file = project_file_path(root());
  FaultInjectingFileSystem faulty;
  int saves = 0;
  int exchanges = 0;
  faulty.before_exchange([&](const auto&, const auto&) {
    // Every other exchange puts the person's save back.
    if (++exchanges % 2 == 0) return;
    // Adds a comment line to the text now in the file, so earlier saves remain in it and the file
    // still parses at each retry.
    write_file(dot() / "tarnwick.yaml.sed", read_file(file) + "# saved by hand " + std::to_string(++saves) + "\n");
    fs::rename(dot() / "tarnwick.yaml.sed", file);
  });
  const Result<project::ProjectDocument> changed =
      change_project_file(faulty, root(), [](project::ProjectDocument& d) { return d.add_label("ui", "UI", "blue"); });
  EXPECT_THAT(changed, HasCode(ErrorCode::kConflict));
  EXPECT_THAT(changed, HasMessage("The project file changed on disk each time Tarnwick tried to save it (5 times in a "
                                  "row). Nothing was written; try again in a moment."));
  EXPECT_THAT(changed, HasContext("path", file.string()));
  EXPECT_TRUE(!changed.ok() && changed.error().recoverable());
  // One save for each attempt: the change neither gave up early nor tried once more than the
  // limit.
  EXPECT_EQ(saves, kWholeFileAttempts);
  const std::string text = read_file(file);
  // The last save is in place, and the label of the refused change is nowhere in the file.
  EXPECT_NE(text.find("# saved by hand 5\n"), std::string::npos);
  EXPECT_EQ(text.find("ui:"), std::string::npos);
  EXPECT_THAT(entries_of(dot()), ElementsAre("AGENTS.md", "CLAUDE.md", "PROJECT.md", "tarnwick.yaml", "tickets"));
}

// The project file as a person's editor saves it in place, in pieces, while
// a command reads it for the project's settings (read_project) or a change
// of ours reads it to build on (change_project_file). The first piece ends
// where a read of it alone would fail, or, worse, parse as a project that
// lacks the rest of the labels.
class ProjectFileSavedInPlaceTest : public ProjectStoreTest {
 protected:
  // Creates a project and prepares in whole_ the text the person is going to save, with two labels
  // instead of none. The file on disk is not changed yet; a test writes whole_ in pieces through
  // editor_.
  void SetUp() override {
    ASSERT_THAT(create(), IsOk());
    whole_ = read_file(file_);
    whole_.replace(whole_.find("labels: {}\n"), 11,
                   "labels:\n"
                   "  bug:\n"
                   "    name: Bug\n"
                   "    color: \"#d73a4a\"\n"
                   "  docs:\n"
                   "    name: Documentation\n"
                   "    color: \"#0075ca\"\n");
  }

  using Reader = std::function<Result<project::ProjectDocument>(FileSystem&)>;
  // The two ways to the project file, run through the same tests because both must wait for a save
  // to end. The lambdas use root(), whose directory belongs to the base class and is ready before
  // these members.
  const struct {
    const char* name;
    Reader read;
  } readers_[2] = {
      {"the settings read", [this](FileSystem& fs) { return read_project(fs, root()); }},
      {"a change built on it",
       [this](FileSystem& fs) {
         return change_project_file(fs, root(),
                                    [](project::ProjectDocument& d) { return d.add_label("ui", "UI", "blue"); });
       }},
  };

  fs::path file_ = project_file_path(root());
  // Has to stay declared after file_, because members are initialised in the order of their
  // declaration.
  test_support::InPlaceSave editor_{file_};
  std::string whole_;
};

TEST_F(ProjectFileSavedInPlaceTest, ASaveReadBetweenItsPiecesIsWaitedOut) {
  // The offset is where the first piece ends. Inside the colour the text stops within an open
  // quote; before docs it parses as a project with one label, so a read that did not wait would
  // succeed with docs missing; at 0 the file is empty.
  const struct {
    const char* name;
    size_t cut;
  } cuts[] = {
      {"inside a quoted colour", whole_.find("0075ca")},
      {"at the end of a line", whole_.find("  docs:")},
      {"cut to nothing", 0},
  };
  for (const auto& reader : readers_) {
    for (const auto& cut : cuts) {
      SCOPED_TRACE(std::string(reader.name) + ", " + cut.name);
      editor_.settled_long_ago();
      editor_.start(whole_.substr(0, cut.cut));
      FaultInjectingFileSystem faulty;
      int pauses = 0;
      // The rest of the save arrives during the reader's first pause. A reader that never pauses
      // sees only the first piece, and the count is checked below for that reason.
      faulty.on_pause([&](std::chrono::milliseconds) {
        if (++pauses == 1) editor_.append(whole_.substr(cut.cut));
      });
      Result<project::ProjectDocument> read = reader.read(faulty);
      EXPECT_THAT(read, IsOk());
      if (!read.ok()) continue;
      EXPECT_GE(pauses, 1);
      EXPECT_TRUE(read->project().labels.contains("bug"));
      EXPECT_TRUE(read->project().labels.contains("docs"));
      // The person's save is in the file whole, followed by our change
      // when one was made.
      EXPECT_TRUE(read_file(file_).starts_with(whole_)) << read_file(file_);
    }
  }
}

// A person's editor starts its save in place right before our exchange, on a
// file a writer put in place a moment ago, in a folder that changed since:
// our exchange takes its first piece, which is given back by a rename that
// hides it from the still-file rule. The change waits for the rest and is
// applied to the whole save.
TEST_F(ProjectFileSavedInPlaceTest, ASaveBegunAtOurExchangeIsWaitedOutOnceItIsBack) {
  // Puts the same content in place as a new file, which also changes the folder, to set up the
  // state described above.
  write_file(dot() / "tarnwick.yaml.new", read_file(file_));
  fs::rename(dot() / "tarnwick.yaml.new", file_);
  // Ends after the bug label, so it parses without error. If the change were built on it, docs
  // would be lost with no failure to show it.
  const std::string first = whole_.substr(0, whole_.find("  docs:"));  // a project file on its own
  FaultInjectingFileSystem faulty;
  bool started = false;
  // Only the first exchange meets the start of a save; later ones, which give the piece back or
  // try again, must not start it anew.
  faulty.before_exchange([&](const auto&, const auto&) {
    if (!started) editor_.start(first);
    started = true;
  });
  // The second piece comes with the first pause, so the change can finish only by waiting.
  faulty.on_pause([&, appended = false](std::chrono::milliseconds) mutable {
    if (!appended) editor_.append(whole_.substr(first.size()));
    appended = true;
  });
  const Result<project::ProjectDocument> changed =
      change_project_file(faulty, root(), [](project::ProjectDocument& d) { return d.add_label("ui", "UI", "blue"); });
  ASSERT_THAT(changed, IsOk());
  const Result<project::ProjectDocument> on_disk = read_project(root());
  ASSERT_THAT(on_disk, IsOk());
  // One label from each source: bug from the first piece, docs from the second, ui from our
  // change.
  for (const char* label : {"bug", "docs", "ui"}) {
    EXPECT_TRUE(on_disk->project().labels.contains(label)) << label << " is not in\n" << read_file(file_);
  }
  EXPECT_THAT(entries_of(dot()), ElementsAre("AGENTS.md", "CLAUDE.md", "PROJECT.md", "tarnwick.yaml", "tickets"));
}

TEST_F(ProjectFileSavedInPlaceTest, ASaveStillBeingWrittenIsRefusedAsSuch) {
  for (const auto& reader : readers_) {
    SCOPED_TRACE(reader.name);
    const std::string first = whole_.substr(0, whole_.find("  docs:"));
    editor_.settled_long_ago();
    editor_.start(first);
    FaultInjectingFileSystem faulty;
    // Dates the save by the wrapper's own clock, the one its pauses are measured on, so the file
    // counts as just written.
    editor_.stamp(faulty.now());
    // Keeps the file from holding still, so the wait can end only by giving up.
    editor_.keep_writing(faulty);
    const Result<project::ProjectDocument> read = reader.read(faulty);
    EXPECT_THAT(read, HasCode(ErrorCode::kConflict));
    EXPECT_THAT(read, HasMessage("tarnwick.yaml was being written; try again"));
    EXPECT_THAT(read, HasContext("path", file_.string()));
    EXPECT_TRUE(!read.ok() && read.error().recoverable());
    // Left as the person is writing it.
    EXPECT_TRUE(read_file(file_).starts_with(first + "more\n")) << read_file(file_);
  }
}

// No path gives an empty string and a single one has no line feed. A byte that is not UTF-8 is
// shown as the replacement character, so the text can go into an error's context.
TEST(DisplayPathsTest, OnePerLine) {
  EXPECT_EQ(display_paths({}), "");
  EXPECT_EQ(display_paths({"/a/b"}), "/a/b");
  EXPECT_EQ(display_paths({"/a/b", "c", "/d\xFF"}), "/a/b\nc\n/d\uFFFD");
}

// Another creation finishes in the same folder after this one found it
// empty: this one must lose without touching a single file of the winner.
TEST_F(ProjectStoreTest, TheLoserOfARaceLeavesTheWinnersProjectAlone) {
  FaultInjectingFileSystem faulty;
  std::optional<Result<project::ProjectDocument>> winner;
  // Runs the whole rival creation just before the loser makes its first folder. The rival uses the
  // real file system, so it does not come through this hook again, and the check lets it run once.
  faulty.before_make_directory([&](const fs::path&) {
    if (!winner) winner = initialize_project(root(), "Winner", "WIN", std::nullopt, kCreatedAt);
  });
  Result<project::ProjectDocument> loser = create(faulty, "Loser");
  ASSERT_TRUE(winner && winner->ok());
  EXPECT_THAT(loser, HasCode(ErrorCode::kInvalidProject));
  EXPECT_THAT(loser, HasMessage("This folder already holds a Tarnwick project"));
  // The loser began without a .tarnwick in the folder, the case in which a failed creation cleans
  // up. Here a clean-up would delete the winner's files, so losing must neither remove nor report
  // anything.
  EXPECT_EQ(loser.error().context_value("leftBehindPaths"), nullptr);

  Result<project::ProjectDocument> read = read_project(root());
  ASSERT_THAT(read, IsOk());
  EXPECT_EQ(read->project(), (*winner)->project());
  EXPECT_EQ(read_file(dot() / "AGENTS.md"), project::render_agent_contract((*winner)->project()));
  EXPECT_THAT(entries_of(dot()), ElementsAre("AGENTS.md", "CLAUDE.md", "PROJECT.md", "tarnwick.yaml", "tickets"));
}

TEST_F(ProjectStoreTest, OfTwoCreationsAtOnceExactlyOneWins) {
  // Each round uses a new folder, and many rounds give the threads a chance to meet at different
  // steps.
  for (int round = 0; round < 100; ++round) {
    const fs::path folder = dir_ / ("race-" + std::to_string(round));
    std::optional<Result<project::ProjectDocument>> outcomes[2];
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
      // The index is captured by value because the loop goes on changing it. Each thread writes
      // its own slot, and the slots are read only after both joins.
      threads[i] = std::thread([&, i] {
        outcomes[i] = initialize_project(folder, i == 0 ? "First" : "Second", "TW", std::nullopt, kCreatedAt);
      });
    }
    for (std::thread& thread : threads) thread.join();
    // Unequal outcomes mean exactly one success; two winners and two losers both fail here.
    ASSERT_NE(outcomes[0]->ok(), outcomes[1]->ok()) << "round " << round;
    const Result<project::ProjectDocument>& won = outcomes[0]->ok() ? *outcomes[0] : *outcomes[1];
    const Result<project::ProjectDocument>& lost = outcomes[0]->ok() ? *outcomes[1] : *outcomes[0];
    EXPECT_THAT(lost, HasMessage("This folder already holds a Tarnwick project")) << "round " << round;
    Result<project::ProjectDocument> read = read_project(folder);
    ASSERT_THAT(read, IsOk()) << "round " << round;
    EXPECT_EQ(read->project(), won->project()) << "round " << round;
    // The agent file must be made from the winner's project, which fails if the loser had gone on
    // to write its own over it.
    EXPECT_EQ(read_file(project_folder_path(folder) / "AGENTS.md"), project::render_agent_contract(won->project()));
    EXPECT_THAT(entries_of(project_folder_path(folder)),
                ElementsAre("AGENTS.md", "CLAUDE.md", "PROJECT.md", "tarnwick.yaml", "tickets"))
        << "round " << round;
  }
}

using ProjectStoreAsNobodyTest = test_support::RunAsNobodyTest;

// Folders of root's, 0755: nobody can read them but create nothing there.
TEST_F(ProjectStoreAsNobodyTest, ReadOnlyFolders) {
  const fs::path made = folder() / "made";      // a project, read-only for nobody
  const fs::path locked = folder() / "locked";  // an empty folder
  const fs::path half = folder() / "half";      // a .tarnwick without a project file
  const fs::path secret = folder() / "secret";  // a project file only root may read
  // Prepares the folders as root, before the part that runs as nobody; the child skips this since
  // it could not write here.
  if (!RunAsNobody::in_child()) {
    ASSERT_THAT(initialize_project(made, "Demo", "TW", std::nullopt, kCreatedAt), IsOk());
    // The instruction file is out of date and PROJECT.md is missing, so there is something a
    // repair would want to write.
    write_file(project_folder_path(made) / "AGENTS.md", "edited by hand");
    fs::remove(project_folder_path(made) / "PROJECT.md");
    fs::create_directory(locked);
    write_file(project_folder_path(half) / "PROJECT.md", "mine");
    write_file(project_file_path(secret), kProjectFile);
    // Readable by its owner alone, so the child can reach the file's path but not open it.
    ASSERT_EQ(::chmod(project_file_path(secret).c_str(), 0600), 0);
  }
  if (in_child()) {
    Result<project::ProjectDocument> read = read_project(made);
    ASSERT_THAT(read, IsOk());
    EXPECT_EQ(read->project().name, "Demo");
    // Nothing can be written here, yet the answer is empty: a project that can only be read does
    // not produce complaints about its agent files.
    EXPECT_THAT(reconcile_agent_instructions(made, *read), IsEmpty());

    // Both fail at the tickets folder, one with .tarnwick missing and one with it present. In the
    // second the clean-up is skipped, but the attempt made nothing, so no path is reported there
    // either.
    for (const fs::path& root : {locked, half}) {
      Result<project::ProjectDocument> created = initialize_project(root, "Demo", "TW", std::nullopt, kCreatedAt);
      EXPECT_THAT(created, HasCode(ErrorCode::kPermissionDenied)) << root;
      EXPECT_THAT(created, HasMessage("Creating the project folder failed for tickets. The file or the folder it is "
                                      "in is read-only."))
          << root;
      EXPECT_THAT(created, HasContext("cause", "readOnly")) << root;
      EXPECT_EQ(created.error().context_value("leftBehindPaths"), nullptr) << root;
    }

    Result<project::ProjectDocument> unreadable = read_project(secret);
    EXPECT_THAT(unreadable, HasCode(ErrorCode::kPermissionDenied));
    EXPECT_THAT(unreadable, HasMessage("Reading project metadata failed for tarnwick.yaml. The file or the folder it "
                                       "is in is read-only."));
    return;
  }
  if (IsSkipped()) return;
  // Back as root: the hand edit is still there, PROJECT.md was not made again, and the refused
  // creations left no entry behind.
  EXPECT_EQ(read_file(project_folder_path(made) / "AGENTS.md"), "edited by hand");
  EXPECT_THAT(entries_of(project_folder_path(made)), ElementsAre("AGENTS.md", "CLAUDE.md", "tarnwick.yaml", "tickets"));
  EXPECT_THAT(entries_of(locked), IsEmpty());
  EXPECT_THAT(entries_of(project_folder_path(half)), ElementsAre("PROJECT.md"));
}

}  // namespace
}  // namespace tarnwick::core::storage
