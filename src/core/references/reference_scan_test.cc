/*
 * Tests the key scan on real temporary folders. The fixture writes files below a project folder,
 * scans it for one fixed key and compares the sorted hits and unread paths with what the rules
 * allow for skipped folders, links, pipes, file size and number of hits. Unreadable entries have a
 * fixture of their own, because file modes do not stop root from reading.
 */
#include "core/references/reference_scan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/storage/run_as_nobody_test_support.h"
#include "testing/temp_dir.h"

namespace tarnwick::core::references {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kKey[] = "TW-12k";

// A project folder under a fresh temporary folder, with files written by
// path relative to it.
class ReferenceScanTest : public ::testing::Test {
 protected:
  void write(const std::string& relative, const std::string& text) { write_at(root_, relative, text); }
  static void write_at(const fs::path& root, const std::string& relative, const std::string& text) {
    fs::create_directories((root / relative).parent_path());
    tarnwick::testing::write_file(root / relative, text);
  }
  ReferenceScan scan(const fs::path& skip = {}) const { return paths_mentioning_key(root_, kKey, skip); }

  tarnwick::testing::TempDir dir_;
  fs::path root_ = dir_ / "project";
};

TEST_F(ReferenceScanTest, ListsEveryUtf8FileThatMentionsTheKeyRelativeAndSorted) {
  write("docs/plan.md", "see TW-12k.");
  write("a/b/c/deep.md", "(TW-12k)");
  write("src/main.cc", "// TW-12k: fix later\n");
  write(".tarnwick/tickets/TW-3/ticket.md", "blocked by TW-12k\n");
  // The visitor prunes by name only after it has seen that the entry is a folder, so a regular
  // file called dist is read.
  write("dist", "a file named like a build folder: TW-12k");
  write("Target/notes.md", "TW-12k");  // names are compared exactly
  write("dist.old/notes.md", "TW-12k");
  // Both words contain the key as plain text, but a letter touches it on one side, so neither is a
  // whole token.
  write("notes.txt", "TW-12kx and xTW-12k only");
  write("README.md", "nothing to see");
  write("empty.md", "");
  // Not UTF-8: passed over although the key is in it, and not unread.
  write("logo.bin", std::string("\xFF\xD8 TW-12k \xFF", 11));

  const ReferenceScan found = scan();

  // Byte order puts '.' (0x2E) before capitals and capitals before small letters, so .tarnwick
  // comes first and Target stands before a. The path dist is a prefix of dist.old/notes.md and so
  // precedes it.
  EXPECT_THAT(found.hits, ElementsAre(".tarnwick/tickets/TW-3/ticket.md", "Target/notes.md", "a/b/c/deep.md", "dist",
                                      "dist.old/notes.md", "docs/plan.md", "src/main.cc"));
  EXPECT_THAT(found.unread, IsEmpty());
  EXPECT_FALSE(found.truncated);
}

TEST_F(ReferenceScanTest, LeavesOutVersionControlDependencyAndBuildFoldersAtAnyDepth) {
  for (const std::string_view name : kSkippedFolderNames) {
    write(std::string(name) + "/notes.md", "TW-12k");
    // The skipped folder lies two levels down here and the file one level further below it, so
    // pruning has to work away from the root and cover the whole subtree.
    write("deep/er/" + std::string(name) + "/inner/notes.md", "TW-12k");
  }
  write("deep/er/kept.md", "TW-12k");

  EXPECT_THAT(scan().hits, ElementsAre("deep/er/kept.md"));
}

TEST_F(ReferenceScanTest, ScansAProjectFolderThatIsItselfNamedLikeBuildOutput) {
  for (const std::string_view name : kSkippedFolderNames) {
    // The root's own name is in the list here. Its entry has is_root set, which keeps the visitor
    // from pruning it and ending the scan before it starts.
    const fs::path root = dir_ / "parent" / name;
    write_at(root, "notes.md", "TW-12k");
    write_at(root, std::string(name) + "/notes.md", "TW-12k");  // a folder of that name below it is still left out
    EXPECT_THAT(paths_mentioning_key(root, kKey, {}).hits, ElementsAre("notes.md")) << name;
  }
}

TEST_F(ReferenceScanTest, LeavesOutTheFolderToSkipAndEverythingBelowIt) {
  write(".tarnwick/tickets/TW-12m/ticket.md", "renumbered from TW-12k");
  write(".tarnwick/tickets/TW-12m/attachments/notes.md", "TW-12k");
  write(".tarnwick/tickets/TW-12/ticket.md", "duplicate of TW-12k");
  write(".tarnwick/tickets/TW-12ma/ticket.md", "TW-12k");  // only the whole component is skipped

  // The skip path is built from root_, as the walk builds its own paths, so the two compare equal.
  // Pruning at the folder itself also leaves out attachments/notes.md.
  EXPECT_THAT(scan(root_ / ".tarnwick/tickets/TW-12m").hits,
              ElementsAre(".tarnwick/tickets/TW-12/ticket.md", ".tarnwick/tickets/TW-12ma/ticket.md"));
}

TEST_F(ReferenceScanTest, FollowsNoSymbolicLink) {
  write_at(dir_ / "outside", "notes.md", "TW-12k");
  write_at(dir_ / "outside", "folder/notes.md", "TW-12k");
  write("real.md", "TW-12k");
  fs::create_directories(root_ / "links");
  fs::create_symlink(dir_ / "outside/notes.md", root_ / "links/to-file.md");
  fs::create_directory_symlink(dir_ / "outside/folder", root_ / "links/to-folder");
  fs::create_symlink(root_ / "real.md", root_ / "links/to-real.md");
  // A link without a target is no error: it arrives as a symbolic link and is not opened, so it
  // must not show up as unread.
  fs::create_symlink(dir_ / "nowhere", root_ / "links/dangling.md");

  const ReferenceScan found = scan();

  EXPECT_THAT(found.hits, ElementsAre("real.md"));
  EXPECT_THAT(found.unread, IsEmpty());
}

TEST_F(ReferenceScanTest, PassesOverSpecialFilesWithoutOpeningThem) {
  write("real.md", "TW-12k");
  ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0644), 0);  // opening it for reading would wait for a writer

  const ReferenceScan found = scan();

  EXPECT_THAT(found.hits, ElementsAre("real.md"));
  EXPECT_THAT(found.unread, IsEmpty());
}

TEST_F(ReferenceScanTest, ReadsAFileOfExactlyTheSizeLimitAndListsALargerOneAsUnread) {
  const std::string tail = " TW-12k";
  // The tail is 7 bytes, so 2,097,145 bytes of filler bring the file to exactly 2,097,152. The key
  // sits at the very end, so a read cut short would miss it.
  write("at-limit.md", std::string(kLargestFileRead - tail.size(), 'a').replace(0, 1, " ") + tail);
  write("over-limit.md", std::string(kLargestFileRead + 1 - tail.size(), ' ') + tail);
  ASSERT_EQ(fs::file_size(root_ / "at-limit.md"), kLargestFileRead);
  ASSERT_EQ(fs::file_size(root_ / "over-limit.md"), kLargestFileRead + 1);

  const ReferenceScan found = scan();

  EXPECT_THAT(found.hits, ElementsAre("at-limit.md"));
  EXPECT_THAT(found.unread, ElementsAre("over-limit.md"));
}

TEST_F(ReferenceScanTest, StopsAtTheHitLimitWithTheFlagSet) {
  // Exactly 500 files: the last hit fills the list, and no further one arrives to set the flag.
  for (size_t i = 0; i < kHitLimit; ++i) write("notes/" + std::to_string(i) + ".md", "TW-12k");
  const ReferenceScan at_limit = scan();
  EXPECT_EQ(at_limit.hits.size(), kHitLimit);
  EXPECT_FALSE(at_limit.truncated);

  write("notes/one-more.md", "TW-12k");
  const ReferenceScan over = scan();
  EXPECT_EQ(over.hits.size(), kHitLimit);
  EXPECT_TRUE(over.truncated);
  EXPECT_TRUE(std::is_sorted(over.hits.begin(), over.hits.end()));
  // In a sorted list equal paths stand side by side, so finding no equal neighbours shows that no
  // file was listed twice.
  EXPECT_EQ(std::adjacent_find(over.hits.begin(), over.hits.end()), over.hits.end());
}

// Root reads every file, so the unreadable cases run as nobody.
class UnreadableReferenceScanTest : public storage::test_support::RunAsNobodyTest {};

TEST_F(UnreadableReferenceScanTest, ListsWhatCannotBeReadAndScansOn) {
  const fs::path root = folder() / "project";
  if (!storage::test_support::RunAsNobody::in_child()) {
    for (const char* name : {"open.md", "locked/inside.md", "secret.md", "z/later.md"}) {
      fs::create_directories((root / name).parent_path());
      tarnwick::testing::write_file(root / name, "TW-12k");
    }
    // Without permissions the folder can still be examined from its parent but not listed, so the
    // folder itself is reported and inside.md stays unknown to the scan.
    ASSERT_EQ(::chmod((root / "locked").c_str(), 0), 0);
    ASSERT_EQ(::chmod((root / "secret.md").c_str(), 0), 0);
  }
  if (in_child()) {
    const ReferenceScan found = paths_mentioning_key(root, kKey, {});
    EXPECT_THAT(found.hits, ElementsAre("open.md", "z/later.md"));
    EXPECT_THAT(found.unread, ElementsAre("locked", "secret.md"));
    return;
  }
  ::chmod((root / "locked").c_str(), 0755);
}

}  // namespace
}  // namespace tarnwick::core::references
