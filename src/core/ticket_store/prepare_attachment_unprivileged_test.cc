// Permission cases of storing attachments, run as the unprivileged user
// nobody (root reads and writes anywhere): a source the user may not read,
// and an attachments folder the user may not write to.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/storage/content_hash.h"
#include "core/storage/run_as_nobody_test_support.h"
#include "core/ticket_store/prepare_attachment.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::core::ticket_store {
namespace {

namespace fs = std::filesystem;
using ::tarnwick::core::storage::test_support::RunAsNobody;
using ::tarnwick::core::storage::test_support::RunAsNobodyTest;
using ::tarnwick::testing::HasCode;
using ::tarnwick::testing::read_file;
using ::tarnwick::testing::source_path;
using ::tarnwick::testing::write_file;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

constexpr std::string_view kStoredAt = "2026-08-01T12:00:00.000Z";

// Holds the project and the source files side by side under the base class's folder(), so the
// sources lie outside the project being written to.
class StoreAsNobodyTest : public RunAsNobodyTest {
 protected:
  fs::path root() const { return folder() / "project"; }
  fs::path ticket() const { return root() / ".tarnwick/tickets/TW-1"; }

  // As root: ticket TW-1 with its attachments folder, both owned by root and
  // readable by everyone, and two sources beside the project.
  void make_project() {
    fs::create_directories(ticket() / "attachments");
    write_file(ticket() / "ticket.md", read_file(source_path("tests/testdata/attachments2/ticket.md")));
    const std::string png = read_file(source_path("tests/testdata/attachments2/pixel.png"));
    write_file(ticket() / "attachments/photo.png", png);
    write_file(folder() / "secret.png", png);
    // Mode 0600 leaves other users no access, so reading this source fails for nobody. A failed
    // ASSERT here returns only from make_project, so the caller has to check HasFatalFailure.
    ASSERT_EQ(::chmod((folder() / "secret.png").c_str(), 0600), 0);
    write_file(folder() / "open.png", png);
    for (const fs::path& p :
         {root(), root() / ".tarnwick", root() / ".tarnwick/tickets", ticket(), ticket() / "attachments"}) {
      // Others may enter and list these folders but not write to them. Setting the mode explicitly
      // makes this independent of the umask, so a failed store comes from the missing write
      // permission and not from an unreachable path.
      ASSERT_EQ(::chmod(p.c_str(), 0755), 0);
    }
  }

  Result<PreparedAttachment> attach_file(const std::string& name) {
    // Hashed from the ticket as it stands, so the stale-hash refusal cannot hide the permission
    // error under test.
    const std::string hash = storage::content_hash(read_file(ticket() / "ticket.md"));
    return prepare_attachment_file(root(), "TW", "TW-1", folder() / name, std::nullopt, hash, kStoredAt,
                                   ticket::Actor::local());
  }
};

TEST_F(StoreAsNobodyTest, UnreadableSourceAndReadOnlyFolderAreRefused) {
  // The setup is skipped in the child, which has neither the rights to make these files nor any
  // need to.
  if (!RunAsNobody::in_child()) {
    make_project();
    if (HasFatalFailure()) return;
  }
  if (in_child()) {
    const Result<PreparedAttachment> secret = attach_file("secret.png");
    EXPECT_THAT(secret, HasCode(ErrorCode::kPermissionDenied));
    EXPECT_THAT(secret.error().message(), StartsWith("Reading the file to attach failed for secret.png."));

    // This source passes the read and fails on storing. Both refusals have the code
    // kPermissionDenied, so only the start of the message tells which step failed.
    const Result<PreparedAttachment> open = attach_file("open.png");
    EXPECT_THAT(open, HasCode(ErrorCode::kPermissionDenied));
    EXPECT_THAT(open.error().message(), StartsWith("Attaching a file failed for open.png."));
    // Keeps the child from the checks below, which look at the folder after its attempts.
    return;
  }
  if (IsSkipped()) return;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(ticket() / "attachments")) {
    names.push_back(entry.path().filename().native());
  }
  // Neither open.png nor a temporary file was left by the refused attempts.
  EXPECT_THAT(names, UnorderedElementsAre("photo.png"));
  EXPECT_EQ(read_file(ticket() / "ticket.md"), read_file(source_path("tests/testdata/attachments2/ticket.md")));
}

}  // namespace
}  // namespace tarnwick::core::ticket_store
