// The ticket and attachment hand-offs through the command layer with the
// operating system's own hand-offs: a default handler from the desktop's MIME
// associations, and a file manager on a private session bus.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/ticket_row.h"
#include "core/storage/new_ticket.h"
#include "handoff/handoff.h"
#include "handoff/handoff_test_support.h"
#include "lib/lib_test_support.h"
#include "testing/temp_dir.h"

namespace tarnwick::lib {
namespace {

namespace fs = std::filesystem;
using handoff::test_support::FakeDesktop;
using handoff::test_support::SessionBus;
using handoff::test_support::wait_for_lines;
using support::Json;
using ::tarnwick::testing::read_file;
using ::tarnwick::testing::write_file;
using test_support::invoke;

const auto* const kFakeDesktop = ::testing::AddGlobalTestEnvironment(new FakeDesktop);

// The file URI of an absolute path whose only character that needs escaping
// is the space.
std::string space_escaped_uri(const fs::path& path) {
  std::string uri = "file://";
  for (char c : path.string()) {
    if (c == ' ') {
      uri += "%20";
    } else {
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || std::string_view("/._-").find(c) != std::string::npos)
          << path;
      uri += c;
    }
  }
  return uri;
}

// A project in "Alpha Beta", registered through a symbolic link to it, with
// one ticket; the commands reach the system through its real hand-offs.
class SystemHandoffCommandsTest : public test_support::WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    services_->handoff = &handoff::system_handoff();
    fs::create_directories(temp_ / "Alpha Beta");
    fs::create_directory_symlink(temp_ / "Alpha Beta", temp_ / "by link");
    auto entry = state_->registry().create(temp_ / "by link", "Alpha Beta", "TW", "indigo");
    ASSERT_THAT(entry, ::tarnwick::testing::IsOk());
    id_ = entry->id;
    auto engine = state_->engine(id_);
    ASSERT_TRUE(engine.ok());
    auto created = (*engine)->create_ticket(core::storage::NewTicket{.title = "First"});
    ASSERT_TRUE(created.ok());
    key_ = core::model::key_of(created->ticket);
    ticket_file_ = fs::canonical(temp_ / "Alpha Beta") / ".tarnwick" / "tickets" / key_ / "ticket.md";
    ASSERT_TRUE(fs::is_regular_file(ticket_file_));
  }

  std::string key_args() { return R"({"projectId":")" + id_ + R"(","ticketKey":")" + key_ + R"("})"; }
  std::string file_args(const std::string& file) {
    return R"({"projectId":")" + id_ + R"(","ticketKey":")" + key_ + R"(","file":")" + file + R"("})";
  }

  std::string id_;
  std::string key_;
  fs::path ticket_file_;
};

TEST_F(SystemHandoffCommandsTest, OpenTicketFileHandsTheCanonicalTicketFileToTheDefaultHandler) {
#if defined(__SANITIZE_THREAD__)
  // GIO hands the launch to a worker thread of its own inside GLib, which
  // the thread checker cannot see into; it reports GLib's own memory.
  GTEST_SKIP() << "the default handler is launched inside uninstrumented GLib";
#endif
  EXPECT_TRUE(resolved(invoke(app_, "open_ticket_file", key_args())).is_null());
  // The handler is launched with the local file's path, decoded from the
  // file URI it was handed.
  EXPECT_EQ(wait_for_lines(FakeDesktop::record(), 1), ticket_file_.string() + "\n");
}

TEST_F(SystemHandoffCommandsTest, RevealAttachmentSendsTheAttachmentsFileUriToTheFileManager) {
#if defined(__SANITIZE_THREAD__)
  // GDBus talks to the bus from a worker thread of its own inside GLib,
  // which the thread checker cannot see into; it reports GLib's own memory.
  GTEST_SKIP() << "the session bus client runs inside uninstrumented GLib";
#endif
  if (std::optional<std::string> missing = SessionBus::missing_tools()) GTEST_SKIP() << *missing;
  const fs::path stored = ticket_file_.parent_path() / "attachments" / "shot one.png";
  write_file(stored, "\x89PNG\r\n\x1a\n");
  const std::string args = file_args("attachments/shot one.png");

  SessionBus bus;
  ASSERT_TRUE(bus.start()) << "the bus did not start";
  // No file manager answers: the refusal the page shows.
  const Json refused = rejected(invoke(app_, "reveal_attachment", args));
  EXPECT_EQ(refused, (Json{{"code", "io"},
                           {"context", {{"path", stored.string()}, {"ticketKey", key_}}},
                           {"message", "Finder would not show shot one.png. Open " + key_ +
                                           "'s attachments folder from Finder instead."},
                           {"recoverable", true}}));

  ASSERT_TRUE(bus.start_file_manager());
  EXPECT_TRUE(resolved(invoke(app_, "reveal_attachment", args)).is_null());
  EXPECT_EQ(read_file(bus.shown()), "[\"" + space_escaped_uri(stored) + "\"]\n");
}

}  // namespace
}  // namespace tarnwick::lib
