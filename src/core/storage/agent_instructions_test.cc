/*
 * Tests writing, reconciling and first creation of a project's instruction files on real temporary
 * folders. The expected texts of the generated files come from the same render functions the code
 * under test uses, so the tests check which files are written and when, not their wording. A
 * fault-injecting file system fails a create or write chosen by its number, so those cases depend
 * on the order of the operations: AGENTS.md, CLAUDE.md, then PROJECT.md. The last test works on a
 * read-only folder as another user.
 */
#include "core/storage/agent_instructions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "core/project/agent_files.h"
#include "core/project/new_project.h"
#include "core/storage/fault_injecting_file_system.h"
#include "core/storage/project_paths.h"
#include "core/storage/run_as_nobody_test_support.h"
#include "core/storage/storage_test_support.h"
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
using test_support::RunAsNobody;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

project::ProjectDocument document(std::string_view name = "Demo") {
  // Only the name varies between calls, so documents of one name give the same contract, and
  // another name makes AGENTS.md out of date.
  auto parsed = project::ProjectDocument::parse(project::render_new_project(
      "7c9e6679-7425-40de-944b-e07fc1f90ae7", name, "TW", "indigo", "2026-07-29T09:12:31Z"));
  // ASSERT would not compile here: it returns without a value, and this function returns one.
  EXPECT_TRUE(parsed.ok());
  return std::move(parsed).value();
}

class AgentInstructionsTest : public ::testing::Test {
 protected:
  // Makes the .tarnwick folder but no project file in it. Reading the project during a reconcile
  // therefore fails, and the document the test passes in is used, unless the test writes a project
  // file itself.
  void SetUp() override { fs::create_directories(project_folder_path(root())); }
  const fs::path& root() const { return dir_.path(); }
  fs::path dot() const { return project_folder_path(root()); }
  std::string contract(std::string_view name = "Demo") const {
    return project::render_agent_contract(document(name).project());
  }

  TempDir dir_;
};

TEST_F(AgentInstructionsTest, WritesBothGeneratedFiles) {
  write_file(dot() / "AGENTS.md", "old");
  ASSERT_THAT(write_agent_instructions(root(), document()), IsOk());
  EXPECT_EQ(read_file(dot() / "AGENTS.md"), contract());
  EXPECT_EQ(read_file(dot() / "CLAUDE.md"), project::render_claude_pointer());
  // PROJECT.md is not theirs to write, and no temporary file stays.
  EXPECT_THAT(entries_of(dot()), ElementsAre("AGENTS.md", "CLAUDE.md"));
}

TEST_F(AgentInstructionsTest, AFailedWriteNamesItsFileAndStopsOrKeepsTheOther) {
  struct Case {
    const char* label;
    int failing_create;  // 1: AGENTS.md's temporary file, 2: CLAUDE.md's
    std::string file_name;
    // Empty stands for the newly generated contract, since AGENTS.md has already been replaced
    // when CLAUDE.md fails.
    std::string agents_after;
  } cases[] = {
      {"AGENTS.md fails", 1, "AGENTS.md", "old agents"},
      {"CLAUDE.md fails", 2, "CLAUDE.md", ""},
  };
  for (const auto& c : cases) {
    write_file(dot() / "AGENTS.md", "old agents");
    write_file(dot() / "CLAUDE.md", "old claude");
    FaultInjectingFileSystem faulty;
    faulty.fail_nth(FileOp::kCreateNewFile, c.failing_create, EACCES);
    const Status written = write_agent_instructions(faulty, root(), document());
    EXPECT_THAT(written, HasCode(ErrorCode::kPermissionDenied)) << c.label;
    EXPECT_THAT(written, HasMessage("Creating the project failed for " + c.file_name +
                                    ". The file or the folder it is in is read-only."))
        << c.label;
    EXPECT_THAT(written, HasContext("fileName", c.file_name)) << c.label;
    EXPECT_THAT(written, HasContext("cause", "readOnly")) << c.label;
    EXPECT_EQ(read_file(dot() / "AGENTS.md"), c.agents_after.empty() ? contract() : c.agents_after) << c.label;
    // Old in both cases: in the first the function returns before it reaches CLAUDE.md, in the
    // second the failed create of the temporary file leaves the target untouched.
    EXPECT_EQ(read_file(dot() / "CLAUDE.md"), "old claude") << c.label;
  }
}

TEST_F(AgentInstructionsTest, ReconcileWritesWhatDiffersAndThenNothing) {
  // A fresh folder: all three are written.
  EXPECT_THAT(reconcile_agent_instructions(root(), document()),
              ElementsAre(dot() / "AGENTS.md", dot() / "CLAUDE.md", dot() / "PROJECT.md"));
  EXPECT_EQ(read_file(dot() / "PROJECT.md"), "# Project instructions\n");
  // All three files are as they should be by now, so a path listed here would mean a needless
  // rewrite at every opening.
  EXPECT_THAT(reconcile_agent_instructions(root(), document()), IsEmpty());

  // A hand edit lasts until the next opening.
  write_file(dot() / "AGENTS.md", contract() + "my note\n");
  EXPECT_THAT(reconcile_agent_instructions(root(), document()), ElementsAre(dot() / "AGENTS.md"));
  EXPECT_EQ(read_file(dot() / "AGENTS.md"), contract());
  EXPECT_THAT(reconcile_agent_instructions(root(), document()), IsEmpty());

  // A renamed project, and bytes that are not UTF-8.
  write_file(dot() / "CLAUDE.md", "\xFF\xFE");
  // AGENTS.md differs by the project's name and CLAUDE.md by its bytes. PROJECT.md exists since
  // the first call, so it is not listed.
  EXPECT_THAT(reconcile_agent_instructions(root(), document("Renamed")),
              ElementsAre(dot() / "AGENTS.md", dot() / "CLAUDE.md"));
  EXPECT_EQ(read_file(dot() / "AGENTS.md"), contract("Renamed"));
  EXPECT_EQ(read_file(dot() / "CLAUDE.md"), project::render_claude_pointer());
  EXPECT_THAT(entries_of(dot()), ElementsAre("AGENTS.md", "CLAUDE.md", "PROJECT.md"));
}

// An opening reads the project file, then brings the files up to date; a
// settings change in between wrote the files for the newer file already.
TEST_F(AgentInstructionsTest, ReconcileFollowsTheProjectFileAsItIsNotAsTheCallerReadIt) {
  write_file(project_file_path(root()), project::render_new_project("7c9e6679-7425-40de-944b-e07fc1f90ae7", "Renamed",
                                                                    "TW", "indigo", "2026-07-29T09:12:31Z"));
  write_file(dot() / "AGENTS.md", contract("Renamed"));
  // Set against Demo, both generated files differ, which takes the call past its first check.
  // Compared again under the lock with the project file, AGENTS.md matches Renamed and is left
  // alone, so only the missing CLAUDE.md is written there. PROJECT.md is created afterwards.
  EXPECT_THAT(reconcile_agent_instructions(root(), document("Demo")),
              ElementsAre(dot() / "CLAUDE.md", dot() / "PROJECT.md"));
  EXPECT_EQ(read_file(dot() / "AGENTS.md"), contract("Renamed"));
}

TEST_F(AgentInstructionsTest, ReconcileNeverWritesAnExistingProjectFile) {
  // An empty file counts as the user's as much as a filled one: that the name exists decides, not
  // the content.
  for (const std::string& text : {std::string(), std::string("# Ours\n\nUse British spelling.\n")}) {
    write_file(dot() / "PROJECT.md", text);
    EXPECT_THAT(reconcile_agent_instructions(root(), document()),
                ::testing::Not(::testing::Contains(dot() / "PROJECT.md")));
    EXPECT_EQ(read_file(dot() / "PROJECT.md"), text);
  }
  // Anything under the name counts as there, a folder too.
  fs::remove(dot() / "PROJECT.md");
  fs::create_directory(dot() / "PROJECT.md");
  // The loop above has left the generated files up to date, and the folder holds the name
  // PROJECT.md, so there is nothing to write.
  EXPECT_THAT(reconcile_agent_instructions(root(), document()), IsEmpty());
  EXPECT_TRUE(fs::is_directory(dot() / "PROJECT.md"));
}

// A generated file that is a link is replaced by a regular file; whatever
// the link pointed at is never written through it.
TEST_F(AgentInstructionsTest, ReconcileReplacesALinkInsteadOfWritingThroughIt) {
  write_file(root() / "elsewhere.md", "keep me");
  fs::create_symlink(root() / "elsewhere.md", dot() / "AGENTS.md");
  // Reading refuses the link, so AGENTS.md counts as differing whatever the target holds, and the
  // atomic write puts a new file in the link's place.
  EXPECT_THAT(reconcile_agent_instructions(root(), document()),
              ElementsAre(dot() / "AGENTS.md", dot() / "CLAUDE.md", dot() / "PROJECT.md"));
  EXPECT_FALSE(fs::is_symlink(dot() / "AGENTS.md"));
  EXPECT_EQ(read_file(dot() / "AGENTS.md"), contract());
  EXPECT_EQ(read_file(root() / "elsewhere.md"), "keep me");
}

TEST_F(AgentInstructionsTest, ReconcileDropsFailuresAndGoesOn) {
  struct Case {
    const char* label;
    int failing_create;  // of AGENTS.md's temporary, CLAUDE.md's temporary, PROJECT.md
    std::vector<std::string> listed;
  } cases[] = {
      {"AGENTS.md", 1, {"CLAUDE.md", "PROJECT.md"}},
      {"CLAUDE.md", 2, {"AGENTS.md", "PROJECT.md"}},
      {"PROJECT.md", 3, {"AGENTS.md", "CLAUDE.md"}},
  };
  for (const auto& c : cases) {
    // An emptied folder makes all three creates happen in each case, so that the numbers 1, 2 and
    // 3 hit the files named.
    fs::remove_all(dot());
    fs::create_directory(dot());
    FaultInjectingFileSystem faulty;
    faulty.fail_nth(FileOp::kCreateNewFile, c.failing_create, ENOSPC);
    std::vector<fs::path> expected;
    for (const std::string& name : c.listed) expected.push_back(dot() / name);
    // Whole lists are compared, so the order of the written paths counts too.
    EXPECT_EQ(reconcile_agent_instructions(faulty, root(), document()), expected) << c.label;
    EXPECT_FALSE(fs::exists(dot() / c.label)) << c.label;
    // Just the two files that were written: the failed one leaves no temporary file behind.
    EXPECT_EQ(entries_of(dot()).size(), 2u) << c.label;
  }
}

TEST_F(AgentInstructionsTest, ProjectInstructionsAreCreatedOnce) {
  ASSERT_THAT(write_project_instructions_if_absent(root()), IsOk());
  EXPECT_EQ(read_file(dot() / "PROJECT.md"), "# Project instructions\n");
  write_file(dot() / "PROJECT.md", "mine");
  ASSERT_THAT(write_project_instructions_if_absent(root()), IsOk());
  EXPECT_EQ(read_file(dot() / "PROJECT.md"), "mine");
  // A dangling link holds the name too: nothing is created through it.
  fs::remove(dot() / "PROJECT.md");
  fs::create_symlink(root() / "nowhere.md", dot() / "PROJECT.md");
  // An exclusive create fails with file_exists on a link even when its target is missing, and the
  // call takes that as success.
  ASSERT_THAT(write_project_instructions_if_absent(root()), IsOk());
  EXPECT_FALSE(fs::exists(root() / "nowhere.md"));
}

TEST_F(AgentInstructionsTest, ProjectInstructionsFailures) {
  {
    FaultInjectingFileSystem faulty;
    faulty.fail_nth(FileOp::kCreateNewFile, 1, EACCES);
    const Status created = write_project_instructions_if_absent(faulty, root());
    EXPECT_THAT(created, HasCode(ErrorCode::kPermissionDenied));
    EXPECT_THAT(created, HasContext("path", (dot() / "PROJECT.md").string()));
  }
  {
    // A write that fails halfway takes the file back, so that the next
    // opening creates it whole instead of treating the stub as the user's.
    FaultInjectingFileSystem faulty;
    // The 23-byte text does not fit the limit of 5, so writing takes several calls, and the second
    // can fail after the first has left a stub in the file.
    faulty.limit_writes(5);
    faulty.fail_nth(FileOp::kWrite, 2, ENOSPC);
    const Status created = write_project_instructions_if_absent(faulty, root());
    EXPECT_THAT(created, HasCode(ErrorCode::kIo));
    EXPECT_THAT(created,
                HasMessage("Creating the project failed for PROJECT.md. The volume it is on has no space left."));
    EXPECT_FALSE(fs::exists(dot() / "PROJECT.md"));
  }
  {
    FaultInjectingFileSystem faulty;
    faulty.limit_writes(5);
    // EINTR means the write was interrupted, not refused, so it is tried again and the whole text
    // arrives in spite of the limit.
    faulty.fail_nth(FileOp::kWrite, 2, EINTR);
    ASSERT_THAT(write_project_instructions_if_absent(faulty, root()), IsOk());
    EXPECT_EQ(read_file(dot() / "PROJECT.md"), "# Project instructions\n");
  }
}

using AgentInstructionsAsNobodyTest = test_support::RunAsNobodyTest;

// A project someone else owns, opened read-only: reconciling reports
// nothing written and no error, and leaves the files as they are.
TEST_F(AgentInstructionsAsNobodyTest, ReconcileInAReadOnlyFolder) {
  const fs::path dot = project_folder_path(folder());
  if (!RunAsNobody::in_child()) {
    write_file(dot / "AGENTS.md", "edited by hand");
    // Mode 0755 lets others list and read the folder but not create names in it, so the child can
    // make neither a temporary file nor PROJECT.md.
    ASSERT_EQ(::chmod(dot.c_str(), 0755), 0);
  }
  if (in_child()) {
    // Reconciling keeps its failures to itself, while the two direct calls below report theirs:
    // the same folder gives an empty list here and errors there.
    EXPECT_THAT(reconcile_agent_instructions(folder(), document()), IsEmpty());
    EXPECT_THAT(write_agent_instructions(folder(), document()), HasCode(ErrorCode::kPermissionDenied));
    EXPECT_THAT(write_project_instructions_if_absent(folder()), HasContext("cause", "readOnly"));
    return;
  }
  if (IsSkipped()) return;
  EXPECT_EQ(read_file(dot / "AGENTS.md"), "edited by hand");
  // The single name shows that the child left no CLAUDE.md, no PROJECT.md and no temporary file.
  EXPECT_THAT(entries_of(dot), ElementsAre("AGENTS.md"));
}

}  // namespace
}  // namespace tarnwick::core::storage
