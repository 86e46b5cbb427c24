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
#include "core/ticket_store/prepare_edit.h"
#include "core/ticket_store/store.h"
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

class RecordingSink {
 public:
  engine::EventSink sink() {
    return [this](const model::StreamEnvelope& envelope) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        envelopes_.push_back(envelope);
      }
      changed_.notify_all();
    };
  }
  // Waits until `n` events of `type` have arrived.
  bool wait_for(std::string_view type, size_t n, std::chrono::milliseconds limit = 10s) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return count_locked(type) >= n; });
  }
  size_t count(std::string_view type) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_locked(type);
  }
  std::vector<model::ProjectEvent> events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<model::ProjectEvent> out;
    for (const auto& envelope : envelopes_) out.push_back(envelope.event);
    return out;
  }
  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (const auto& event : events()) out.emplace_back(model::type_name(event));
    return out;
  }
  template <typename T>
  std::vector<T> of() const {
    std::vector<T> out;
    for (const auto& event : events()) {
      if (const T* typed = std::get_if<T>(&event)) out.push_back(*typed);
    }
    return out;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    envelopes_.clear();
  }

 private:
  size_t count_locked(std::string_view type) const {
    size_t seen = 0;
    for (const auto& envelope : envelopes_) seen += model::type_name(envelope.event) == type ? 1 : 0;
    return seen;
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<model::StreamEnvelope> envelopes_;
};

inline const std::string& hash_of(const model::TicketRow& row) {
  return std::visit([](const auto& form) -> const std::string& { return form.content_hash; }, row);
}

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
    Result<model::TicketWrite> write =
        storage::prepare_ticket_edit_as(root_, "TW", key, edit, storage::content_hash(read(path)),
                                        "2026-03-04T06:00:00.000Z", ticket::Actor::agent("claude", "Claude"));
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
