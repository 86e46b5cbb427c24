// Helpers of the engine's tests: a recording sink, a meeting point for
// threads, and a fixture holding a fresh project "Demo" (key TW) with an
// engine started on it.
#ifndef TARNWICK_ENGINE_ENGINE_TEST_SUPPORT_H_
#define TARNWICK_ENGINE_ENGINE_TEST_SUPPORT_H_

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/storage/atomic_write.h"
#include "core/storage/content_hash.h"
#include "core/storage/new_ticket.h"
#include "core/storage/project_paths.h"
#include "core/storage/project_store.h"
#include "core/ticket_store/prepare_edit.h"
#include "engine/project_engine.h"
#include "support/clock.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::engine::test_support {

namespace model = core::model;
namespace storage = core::storage;
namespace ticket = core::ticket;
using namespace std::chrono_literals;
using ::tarnwick::testing::IsOk;

// Also the time stamped on tickets from write_outside_ticket, so those match the engine's wall
// clock in tests that use FixedClock.
inline constexpr std::string_view kFixedNow = "2026-03-04T05:06:07.890Z";

// The engine's clock in its tests: the wall clock stands at kFixedNow; the
// monotonic clock is `monotonic` when given, else the system's.
class FixedClock final : public support::Clock {
 public:
  // The start of 2026 is 1,767,225,600 s after the epoch; 62 days and 18,367 s more give
  // 1,772,600,767 s, and the .890 supplies the last three digits. Change both constants together.
  static constexpr uint64_t kFixedNowMs = 1'772'600'767'890;  // kFixedNow

  explicit FixedClock(std::function<MonotonicInstant()> monotonic = nullptr) : monotonic_(std::move(monotonic)) {}
  uint64_t now_ms() override { return kFixedNowMs; }
  // The function is called anew for each reading, so a test can move time between calls by
  // changing a value the function reads, as the throttling test does with its offset.
  MonotonicInstant monotonic_now() override { return monotonic_ ? monotonic_() : MonotonicClock::now(); }

 private:
  std::function<MonotonicInstant()> monotonic_;
};

// Keeps every envelope the engine emits; thread-safe like a real sink.
class RecordingSink {
 public:
  // Notifies under the lock: once a waiter sees the envelope the test may
  // end and this sink go while the engine's worker is still in the call.
  EventSink sink() {
    // The returned function keeps a plain pointer to this recorder, so the recorder must outlive
    // any engine that may still call it.
    return [this](const model::StreamEnvelope& envelope) {
      std::lock_guard<std::mutex> lock(mutex_);
      envelopes_.push_back(envelope);
      changed_.notify_all();
    };
  }
  // Waits until `n` envelopes of `type` have arrived.
  bool wait_for(std::string_view type, size_t n, std::chrono::milliseconds limit = 10s) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Counts what is stored since the start or the last clear(), including envelopes that came
    // before the wait, so `n` is a total and not a number of new arrivals. Returns false when the
    // limit passes first.
    return changed_.wait_for(lock, limit, [&] { return count_locked(type) >= n; });
  }
  std::vector<model::StreamEnvelope> envelopes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy made under the lock, so the test can walk through it while a worker adds
    // more.
    return envelopes_;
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
    // Takes no lock here because events() locks for itself; holding mutex_ around that call would
    // lock a non-recursive mutex twice.
    for (const auto& event : events()) out.emplace_back(model::type_name(event));
    return out;
  }
  template <typename T>
  std::vector<T> of() const {
    std::vector<T> out;
    for (const auto& event : events()) {
      // Events of other types are skipped, and the matches keep their order of arrival.
      if (const T* typed = std::get_if<T>(&event)) out.push_back(*typed);
    }
    return out;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    envelopes_.clear();
  }

 private:
  // The caller must hold mutex_. wait_for runs this inside its predicate with the lock already
  // taken, so locking here would deadlock.
  size_t count_locked(std::string_view type) const {
    size_t seen = 0;
    for (const auto& envelope : envelopes_) seen += model::type_name(envelope.event) == type ? 1 : 0;
    return seen;
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<model::StreamEnvelope> envelopes_;
};

// Lets n threads meet before any goes on.
class Meeting {
 public:
  explicit Meeting(int n) : expected_(n) {}
  void arrive_and_wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (++arrived_ >= expected_) changed_.notify_all();
    // The arrival count never goes down, so a meeting serves once: after the expected number has
    // come, later threads pass straight through.
    changed_.wait(lock, [this] { return arrived_ >= expected_ || released_; });
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The flag stays set, so threads that arrive after the release do not block either. Setting
      // it under the lock keeps a waiter from missing the change between its check and its sleep.
      released_ = true;
    }
    changed_.notify_all();
  }
  bool wait_for_arrivals(int n, std::chrono::milliseconds limit = 10s) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return arrived_ >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int expected_;
  int arrived_ = 0;
  bool released_ = false;
};

inline const std::string& hash_of(const model::TicketRow& row) { return model::content_hash_of(row); }

// The reference points into `row` and is valid only as long as that is. A row holding another
// alternative makes std::get throw.
inline const model::IndexedRow& indexed(const model::TicketRow& row) { return std::get<model::IndexedRow>(row); }

// Each test gets its own temporary project and recorder. Engines are meant to be locals of the
// test body, so they let go before the fixture's members are destroyed.
class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running on a project that was not created.
    ASSERT_THAT(storage::initialize_project(root_, "Demo", "TW", std::nullopt, "2026-01-01T00:00:00.000Z"), IsOk());
  }

  model::ProjectReference entry() const {
    Result<core::project::ProjectDocument> document = storage::read_project(root_);
    EXPECT_THAT(document, IsOk());
    model::ProjectReference reference = model::ProjectReference::from_project(document->project(), root_.string());
    // Set by hand after the conversion from the project file, to recognizable values: the manual
    // rebuild test expects starred and order 3 to survive a rebuild.
    reference.starred = true;
    reference.order = 3;
    return reference;
  }

  EngineAdapters fixed_clock() const {
    EngineAdapters adapters;
    // Only the clock is filled in; the other adapters keep their defaults, and a test may replace
    // them before starting the engine.
    adapters.clock = std::make_shared<FixedClock>();
    return adapters;
  }

  std::shared_ptr<ProjectEngine> start(EngineAdapters adapters) {
    Result<std::shared_ptr<ProjectEngine>> engine =
        ProjectEngine::start_with_adapter(entry(), sink_.sink(), std::move(adapters));
    EXPECT_THAT(engine, IsOk());
    // A function returning a value cannot use the ASSERT macros, so a failed start is recorded and
    // answered with null. Tests that go on to use the engine can stop on that with ASSERT_NE.
    return engine.ok() ? *engine : nullptr;
  }
  std::shared_ptr<ProjectEngine> start() { return start(fixed_clock()); }
  // Here sink_ records nothing unless the given sink passes envelopes on to it.
  std::shared_ptr<ProjectEngine> start_with_sink(EventSink sink, EngineAdapters adapters) {
    Result<std::shared_ptr<ProjectEngine>> engine =
        ProjectEngine::start_with_adapter(entry(), std::move(sink), std::move(adapters));
    EXPECT_THAT(engine, IsOk());
    return engine.ok() ? *engine : nullptr;
  }

  // A ticket written by the store directly, as the command line tool does.
  std::string write_outside_ticket(const std::string& title) {
    storage::NewTicket request;
    request.title = title;
    Result<model::TicketWrite> write =
        storage::prepare_new_ticket_as(root_, "TW", request, kFixedNow, ticket::Actor::agent("claude", "Claude"));
    EXPECT_THAT(write, IsOk());
    // The file is saved without going through an engine, so a running one keeps its old snapshot
    // until it reads the tickets again.
    EXPECT_THAT(storage::atomic_write("Saving ticket", write->path, write->text), IsOk());
    return write->key;
  }

  // An agent's comment saved over the ticket by another program; the text
  // it saved.
  std::string comment_from_outside(const std::string& key, const std::string& text) {
    const std::filesystem::path path = ticket_path(key);
    ticket::TicketEdit edit;
    edit.comment = text;
    // The hash comes from the file as it is now, so the edit is prepared against the text on disk
    // and not against an engine's snapshot. The time is 53 minutes 52.110 seconds after kFixedNow,
    // which sets the comment apart from changes stamped by the fixed clock.
    Result<model::TicketWrite> write = core::ticket_store::prepare_ticket_edit_as(
        root_, "TW", key, edit, storage::content_hash(read(path)), "2026-03-04T06:00:00.000Z",
        ticket::Actor::agent("claude", "Claude"));
    EXPECT_THAT(write, IsOk());
    // Without a prepared write there is no text to save, and the lines below would dereference a
    // failed result.
    if (!write.ok()) return "";
    EXPECT_THAT(storage::atomic_write("Saving ticket", path, write->text), IsOk());
    return write->text;
  }

  static ticket::TicketEdit retitle(const std::string& title) {
    ticket::TicketEdit edit;
    edit.title = title;
    return edit;
  }

  std::filesystem::path ticket_path(const std::string& key) const {
    // Links are resolved because a temporary folder may be reached through one, and the engine
    // reports its paths in canonical form. The root must still exist: canonical throws once a test
    // has moved it away.
    return std::filesystem::canonical(root_) / ".tarnwick/tickets" / key / "ticket.md";
  }
  static std::string read(const std::filesystem::path& path) { return tarnwick::testing::read_file(path); }

  // Declared before root_, whose initializer uses it; members are initialized in the order of
  // declaration.
  tarnwick::testing::TempDir dir_;
  std::filesystem::path root_ = dir_.path() / "project";
  RecordingSink sink_;
};

}  // namespace tarnwick::engine::test_support

#endif  // TARNWICK_ENGINE_ENGINE_TEST_SUPPORT_H_
