#include "core/attachments/open.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::core::attachments {
namespace {

namespace fs = std::filesystem;
using ::tarnwick::testing::HasCode;
using ::tarnwick::testing::HasContext;
using ::tarnwick::testing::HasMessage;
using ::tarnwick::testing::IsOk;
using ::tarnwick::testing::read_file;
using ::tarnwick::testing::source_path;
using ::tarnwick::testing::TempDir;
using ::tarnwick::testing::write_file;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records every hand-off instead of making it; answers `answer`.
class RecordingHandOff final : public SystemHandOff {
 public:
  struct Call {
    std::string what;
    fs::path path;
    friend bool operator==(const Call&, const Call&) = default;
  };

  Status open_file(const fs::path& path) override {
    calls.push_back({"open", path});
    return answer;
  }
  Status reveal_file(const fs::path& path) override {
    calls.push_back({"reveal", path});
    return answer;
  }

  std::vector<Call> calls;
  Status answer;
};

void PrintTo(const RecordingHandOff::Call& call, std::ostream* os) { *os << call.what << " " << call.path; }

// <tmp>/project with ticket TW-1 of tests/testdata/attachments2: photo.png
// and run.command ("Run me.command") registered and present, docs/plan.md
// referenced and present, docs/missing.md referenced and gone.
class OpenTest : public ::testing::Test {
 protected:
  OpenTest() : root_(dir_ / "project") {
    const fs::path ticket = root_ / ".tarnwick/tickets/TW-1";
    fs::create_directories(ticket / "attachments");
    write_file(ticket / "ticket.md", read_file(source_path("tests/testdata/attachments2/ticket.md")));
    write_file(ticket / "attachments/photo.png", read_file(source_path("tests/testdata/attachments2/pixel.png")));
    write_file(ticket / "attachments/run.command", "echo hello\n");
    fs::create_directories(root_ / "docs");
    write_file(root_ / "docs/plan.md", "# Plan\n");
  }

  fs::path attachment(const std::string& name) const {
    return fs::canonical(root_ / ".tarnwick/tickets/TW-1/attachments" / name);
  }

  TempDir dir_;
  fs::path root_;
};

TEST_F(OpenTest, RegisteredAttachmentOpensWhenItsStoredNameIsSafe) {
  const Result<fs::path> path = attachment_to_open(root_, "TW", "TW-1", "attachments/photo.png");
  ASSERT_THAT(path, IsOk());
  EXPECT_EQ(*path, attachment("photo.png"));

  const Result<fs::path> script = attachment_to_open(root_, "TW", "TW-1", "attachments/run.command");
  EXPECT_THAT(script, HasCode(ErrorCode::kUnsupportedMediaType));
  EXPECT_THAT(script, HasContext("file", "run.command"));
  EXPECT_THAT(script, HasMessage("Run me.command isn’t opened from Tarnwick, because macOS might run a file with that "
                                 "name rather than show it. Use Show in Finder instead."));

  EXPECT_THAT(attachment_to_open(root_, "TW", "TW-1", "attachments/gone.png"), HasCode(ErrorCode::kNotFound));
  EXPECT_THAT(attachment_to_open(root_, "TW", "TW-1", "attachments/../ticket.md"),
              HasCode(ErrorCode::kPermissionDenied));
}

TEST_F(OpenTest, ReferenceIsFoundWhereItResolvesNow) {
  const Result<fs::path> plan = reference_file(root_, "TW", "TW-1", "ref_00000001");
  ASSERT_THAT(plan, IsOk());
  EXPECT_EQ(*plan, fs::canonical(root_ / "docs/plan.md"));
  EXPECT_THAT(reference_to_open(root_, "TW", "TW-1", "ref_00000001"), IsOk());

  // Followed through a link to where the file is now.
  const fs::path moved = dir_ / "moved/plan.md";
  fs::create_directories(moved.parent_path());
  fs::rename(root_ / "docs/plan.md", moved);
  fs::create_symlink(moved, root_ / "docs/plan.md");
  ASSERT_THAT(reference_file(root_, "TW", "TW-1", "ref_00000001"), IsOk());
  EXPECT_EQ(*reference_file(root_, "TW", "TW-1", "ref_00000001"), fs::canonical(moved));

  struct Case {
    std::string reference_id;
    std::string message;
  };
  const Case cases[] = {
      {"ref_00000002", "docs/missing.md is no longer there"},
      {"ref_99999999", "TW-1 has no reference ref_99999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference_id);
    const Result<fs::path> path = reference_file(root_, "TW", "TW-1", c.reference_id);
    EXPECT_THAT(path, HasCode(ErrorCode::kNotFound));
    EXPECT_THAT(path, HasMessage(c.message));
    EXPECT_TRUE(path.error().context().empty());
  }

  // A target replaced by a folder is no longer there either.
  fs::remove(root_ / "docs/plan.md");
  fs::create_directory(root_ / "docs/plan.md");
  EXPECT_THAT(reference_file(root_, "TW", "TW-1", "ref_00000001"), HasMessage("docs/plan.md is no longer there"));
}

TEST_F(OpenTest, ReferenceToAFileThatMightRunIsNotOpened) {
  // The reference resolves through a link to a script: the resolved name
  // decides, not the stored one.
  write_file(dir_ / "deploy.command", "rm -rf /tmp/x\n");
  fs::remove(root_ / "docs/plan.md");
  fs::create_symlink(dir_ / "deploy.command", root_ / "docs/plan.md");
  const Result<fs::path> path = reference_to_open(root_, "TW", "TW-1", "ref_00000001");
  EXPECT_THAT(path, HasCode(ErrorCode::kUnsupportedMediaType));
  EXPECT_THAT(path, HasContext("file", "deploy.command"));
}

TEST_F(OpenTest, HandOffIsCalledOnlyForWhatMayBeOpened) {
  RecordingHandOff hand_off;
  EXPECT_THAT(open_attachment(hand_off, root_, "TW", "TW-1", "attachments/photo.png"), IsOk());
  EXPECT_THAT(open_reference(hand_off, root_, "TW", "TW-1", "ref_00000001"), IsOk());
  EXPECT_THAT(reveal_reference(hand_off, root_, "TW", "TW-1", "ref_00000001"), IsOk());
  const fs::path plan = fs::canonical(root_ / "docs/plan.md");
  EXPECT_THAT(hand_off.calls,
              ElementsAre(RecordingHandOff::Call{"open", attachment("photo.png")}, RecordingHandOff::Call{"open", plan},
                          RecordingHandOff::Call{"reveal", plan}));

  RecordingHandOff refused;
  EXPECT_THAT(open_attachment(refused, root_, "TW", "TW-1", "attachments/run.command"),
              HasCode(ErrorCode::kUnsupportedMediaType));
  EXPECT_THAT(open_reference(refused, root_, "TW", "TW-1", "ref_00000002"), HasCode(ErrorCode::kNotFound));
  EXPECT_THAT(reveal_reference(refused, root_, "TW", "TW-1", "ref_00000002"), HasCode(ErrorCode::kNotFound));
  EXPECT_THAT(refused.calls, IsEmpty());

  // The platform's own failure comes back as it is.
  RecordingHandOff failing;
  failing.answer = AppError::internal("no file manager");
  EXPECT_THAT(reveal_reference(failing, root_, "TW", "TW-1", "ref_00000001"), HasMessage("no file manager"));
}

}  // namespace
}  // namespace tarnwick::core::attachments
