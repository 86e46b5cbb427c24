// Helpers of the watcher's tests: a recording event sink and a fixture with a
// fresh project "Demo" (key TW) in a temporary folder, with the writes that
// other programs make to it.
#ifndef TARNWICK_WATCHER_WATCH_TEST_SUPPORT_H_
#define TARNWICK_WATCHER_WATCH_TEST_SUPPORT_H_

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/model/events.h"
#include "core/storage/atomic_write.h"
#include "core/storage/content_hash.h"
#include "core/storage/new_ticket.h"
#include "core/storage/project_store.h"
#include "core/ticket_store/prepare_attachment.h"
#include "core/ticket_store/prepare_edit.h"
#include "engine/engine_test_support.h"
#include "engine/event_sink.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::watcher::test_support {

namespace model = core::model;
namespace storage = core::storage;
namespace ticket = core::ticket;
using namespace std::chrono_literals;
using ::tarnwick::testing::IsOk;

inline constexpr std::string_view kFixedNow = "2026-03-04T05:06:07.890Z";

// The engine tests' recording sink serves here too.
using engine::test_support::hash_of;
using engine::test_support::RecordingSink;

class ProjectFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_THAT(storage::initialize_project(root_, "Demo", "TW", std::nullopt, "2026-01-01T00:00:00.000Z"), IsOk());
    root_ = std::filesystem::canonical(root_);
  }

  model::ProjectReference entry() const {
    Result<core::project::ProjectDocument> document = storage::read_project(root_);
    EXPECT_THAT(document, IsOk());
    return model::ProjectReference::from_project(document->project(), root_.string());
  }

  // A new ticket written by another program, as an agent.
  std::string write_outside_ticket(const std::string& title) {
    storage::NewTicket request;
    request.title = title;
    Result<model::TicketWrite> write =
        storage::prepare_new_ticket_as(root_, "TW", request, kFixedNow, ticket::Actor::agent("claude", "Claude"));
    EXPECT_THAT(write, IsOk());
    if (!write.ok()) return "";
    EXPECT_THAT(storage::atomic_write("Saving ticket", write->path, write->text), IsOk());
    return write->key;
  }

  // The text of an agent's comment on the ticket, as another program would
  // save it; written in place (not atomically) unless `atomic`.
  std::string comment_from_outside(const std::string& key, const std::string& text, bool atomic = false) {
    const std::filesystem::path path = ticket_path(key);
    ticket::TicketEdit edit;
    edit.comment = text;
    Result<model::TicketWrite> write = core::ticket_store::prepare_ticket_edit_as(
        root_, "TW", key, edit, storage::content_hash(read(path)), "2026-03-04T06:00:00.000Z",
        ticket::Actor::agent("claude", "Claude"));
    EXPECT_THAT(write, IsOk());
    if (!write.ok()) return "";
    if (atomic) {
      EXPECT_THAT(storage::atomic_write("Saving ticket", path, write->text), IsOk());
    } else {
      tarnwick::testing::write_file(path, write->text);
    }
    return write->text;
  }

  std::filesystem::path tickets_folder() const { return root_ / ".tarnwick/tickets"; }
  std::filesystem::path ticket_path(const std::string& key) const { return tickets_folder() / key / "ticket.md"; }
  static std::string read(const std::filesystem::path& path) { return tarnwick::testing::read_file(path); }

  tarnwick::testing::TempDir dir_;
  std::filesystem::path root_ = dir_.path() / "project";
  RecordingSink sink_;
};

}  // namespace tarnwick::watcher::test_support

#endif  // TARNWICK_WATCHER_WATCH_TEST_SUPPORT_H_
