// A watched engine on a real project folder, changed the way other programs
// change it. Every test ends with the engine's index compared with a fresh
// rebuild of the same folder.
#include "watcher/watched_engine.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <iostream>
#include <string_view>
#include <vector>

#include "core/index/ticket_index.h"
#include "core/model/activity_summary.h"
#include "watcher/logind_wake.h"
#include "watcher/private_bus_test_support.h"
#include "watcher/watch_test_support.h"

namespace tarnwick::watcher {
namespace {

using namespace test_support;
using ::tarnwick::testing::HasCode;
using ::tarnwick::testing::HasMessage;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class WatchedEngineTest : public ProjectFixture {
 protected:
  std::shared_ptr<engine::ProjectEngine> start(std::shared_ptr<engine::WakeSource> wake = nullptr) {
    engine::EngineAdapters adapters;
    adapters.wake = wake ? std::move(wake) : std::make_shared<engine::SilentWake>();
    Result<std::shared_ptr<engine::ProjectEngine>> engine =
        start_watched_engine(entry(), sink_.sink(), std::move(adapters));
    EXPECT_THAT(engine, IsOk());
    return engine.ok() ? *engine : nullptr;
  }

  // The engine's rows equal those of a fresh rebuild of the folder.
  void expect_index_matches_the_folder(engine::ProjectEngine& engine) {
    core::index::TicketIndex fresh(1);
    Result<model::IndexSnapshot> rebuilt = fresh.rebuild(root_, "TW");
    ASSERT_THAT(rebuilt, IsOk());
    EXPECT_EQ(engine.snapshot().tickets, rebuilt->rows);
  }

  // Lets a burst that may still come close and be applied.
  static void quiet() { std::this_thread::sleep_for(600ms); }
};

TEST_F(WatchedEngineTest, OutsideWriteArrivesAsOneChangeWithTheAttributionOfItsLastEvent) {
  const std::string key = write_outside_ticket("Fix the build");
  std::shared_ptr<engine::ProjectEngine> engine = start();
  const std::string text = comment_from_outside(key, "Done on my side");
  ASSERT_TRUE(sink_.wait_for("ticketChanged", 1));
  quiet();
  std::vector<model::TicketChanged> changes = sink_.of<model::TicketChanged>();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(sink_.types().size(), 1u);
  EXPECT_EQ(hash_of(changes[0].ticket), storage::content_hash(text));
  EXPECT_GE(changes[0].coalesced_events, 1u);
  EXPECT_GE(changes[0].detected_in_ms, 140.0);
  ASSERT_TRUE(changes[0].attribution.has_value());
  const std::string attribution = model::to_json(*changes[0].attribution).dump();
  EXPECT_THAT(attribution, HasSubstr("claude"));
  EXPECT_THAT(attribution, HasSubstr("comment"));
  expect_index_matches_the_folder(*engine);
}

TEST_F(WatchedEngineTest, TheEnginesOwnEditMakesNoEvent) {
  const std::string key = write_outside_ticket("Fix the build");
  std::shared_ptr<engine::ProjectEngine> engine = start();
  ticket::TicketEdit edit;
  edit.title = "Fix the build today";
  ASSERT_THAT(engine->edit_ticket(key, edit, storage::content_hash(read(ticket_path(key)))), IsOk());
  quiet();
  EXPECT_THAT(sink_.types(), IsEmpty());
  expect_index_matches_the_folder(*engine);
}

TEST_F(WatchedEngineTest, MovedTicketFolderIsRemovedUnderItsOldKeyAndReadUnderItsNew) {
  const std::string key = write_outside_ticket("Fix the build");
  std::shared_ptr<engine::ProjectEngine> engine = start();
  std::filesystem::rename(ticket_path(key).parent_path(), tickets_folder() / "TW-77");
  ASSERT_TRUE(sink_.wait_for("ticketRemoved", 1));
  ASSERT_TRUE(sink_.wait_for("ticketChanged", 1));
  quiet();
  EXPECT_EQ(sink_.of<model::TicketRemoved>().at(0).ticket_key, key);
  EXPECT_EQ(model::key_of(sink_.of<model::TicketChanged>().at(0).ticket), "TW-77");
  expect_index_matches_the_folder(*engine);
}

TEST_F(WatchedEngineTest, DeletedTicketIsRemoved) {
  const std::string key = write_outside_ticket("Fix the build");
  const std::string other = write_outside_ticket("Keep me");
  std::shared_ptr<engine::ProjectEngine> engine = start();
  std::filesystem::remove_all(ticket_path(key).parent_path());
  ASSERT_TRUE(sink_.wait_for("ticketRemoved", 1));
  quiet();
  EXPECT_EQ(sink_.types(), std::vector<std::string>{"ticketRemoved"});
  EXPECT_TRUE(engine->index().row(other).has_value());
  expect_index_matches_the_folder(*engine);
}

TEST_F(WatchedEngineTest, BurstOfFiveHundredNewTicketsArrivesOncePerTicket) {
  std::shared_ptr<engine::ProjectEngine> engine = start();
  const auto first = std::chrono::steady_clock::now();
  for (int i = 0; i < 500; ++i) write_outside_ticket("Ticket " + std::to_string(i));
  const auto written = std::chrono::steady_clock::now();
  ASSERT_TRUE(sink_.wait_for("ticketChanged", 500, 30s));
  // The files of a burst settle together, so the burst costs a few settle
  // pauses rather than one or more per file.
  const auto done = std::chrono::steady_clock::now();
  const auto ms = [](auto length) { return std::chrono::duration<double, std::milli>(length).count(); };
  std::cout << "500-ticket burst: writes took " << ms(written - first) << " ms, last write to last event "
            << ms(done - written) << " ms\n";
  quiet();
  EXPECT_EQ(sink_.count("ticketChanged"), 500u);
  EXPECT_EQ(sink_.count("ticketRemoved"), 0u);
  EXPECT_EQ(engine->snapshot().tickets.size(), 500u);
  expect_index_matches_the_folder(*engine);
}

TEST_F(WatchedEngineTest, TicketsFolderGoneIsReportedOnceAndItsReturnRebuilds) {
  const std::string key = write_outside_ticket("Fix the build");
  std::shared_ptr<engine::ProjectEngine> engine = start();
  const std::filesystem::path away = dir_ / "away";
  std::filesystem::rename(tickets_folder(), away);
  ASSERT_TRUE(sink_.wait_for("projectUnavailable", 1, 5s));
  std::this_thread::sleep_for(2500ms);  // a later idle check reports nothing more
  EXPECT_EQ(sink_.count("projectUnavailable"), 1u);
  EXPECT_TRUE(engine->index().row(key).has_value());

  std::filesystem::rename(away, tickets_folder());
  ASSERT_TRUE(sink_.wait_for("indexRebuilt", 1, 5s));
  EXPECT_EQ(sink_.of<model::IndexRebuilt>().at(0).reason, model::RebuildReason::kRecovered);

  // Watched again: a change after the return arrives.
  comment_from_outside(key, "Back again", true);
  ASSERT_TRUE(sink_.wait_for("ticketChanged", 1));
  quiet();
  EXPECT_EQ(sink_.count("projectUnavailable"), 1u);
  expect_index_matches_the_folder(*engine);
}

TEST_F(WatchedEngineTest, WakeFromSleepRebuildsForResume) {
  PrivateBus bus;
  if (!bus.ready()) GTEST_SKIP() << "dbus-daemon could not be started here";
  SystemBusAddress address(bus.address());
  write_outside_ticket("Fix the build");
  std::shared_ptr<engine::ProjectEngine> engine = start(std::make_shared<LogindWake>());
  sd_bus* logind = bus.connect("org.freedesktop.login1");
  ASSERT_NE(logind, nullptr);
  ASSERT_TRUE(PrivateBus::prepare_for_sleep(logind, true));
  ASSERT_TRUE(PrivateBus::prepare_for_sleep(logind, false));
  ASSERT_TRUE(sink_.wait_for("indexRebuilt", 1));
  quiet();
  const std::vector<model::IndexRebuilt> rebuilt = sink_.of<model::IndexRebuilt>();
  ASSERT_EQ(rebuilt.size(), 1u);
  EXPECT_EQ(rebuilt[0].reason, model::RebuildReason::kResume);
  EXPECT_EQ(rebuilt[0].snapshot.tickets.size(), 1u);
  sd_bus_flush_close_unref(logind);
  expect_index_matches_the_folder(*engine);
}

// Entries the ticket listing leaves out stay out of the index here too, and
// never hold the coalescer up: nothing opens them (a FIFO would block the
// reader for good, /dev/zero would be read until memory runs out), a later
// outside edit of another ticket still arrives, and the engine goes down at
// once.
TEST_F(WatchedEngineTest, EntriesThatAreNotTicketFilesStayOutAndHoldNothingUp) {
  tarnwick::testing::TempDir outside;
  const std::string other = write_outside_ticket("Other");
  tarnwick::testing::write_file(outside / "ticket.md", read(ticket_path(other)));
  struct Case {
    const char* name;
    const char* key;
    std::function<void(const std::filesystem::path& folder)> make;
  };
  const std::vector<Case> cases = {
      {"a FIFO", "TW-900",
       [](const std::filesystem::path& folder) {
         std::filesystem::create_directory(folder);
         ASSERT_EQ(::mkfifo((folder / "ticket.md").c_str(), 0644), 0);
       }},
      {"a link to a device", "TW-901",
       [](const std::filesystem::path& folder) {
         std::filesystem::create_directory(folder);
         std::filesystem::create_symlink("/dev/zero", folder / "ticket.md");
       }},
      {"a link out of the project", "TW-902",
       [&](const std::filesystem::path& folder) {
         std::filesystem::create_directory(folder);
         std::filesystem::create_symlink(outside / "ticket.md", folder / "ticket.md");
       }},
      {"a ticket folder linked out of the project", "TW-903",
       [&](const std::filesystem::path& folder) { std::filesystem::create_directory_symlink(outside.path(), folder); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink_.clear();
    std::shared_ptr<engine::ProjectEngine> engine = start();
    c.make(tickets_folder() / c.key);
    std::this_thread::sleep_for(50ms);  // its notifications first
    const std::string text = comment_from_outside(other, std::string("After ") + c.name, true);

    ASSERT_TRUE(sink_.wait_for("ticketChanged", 1));
    quiet();
    EXPECT_EQ(sink_.types(), std::vector<std::string>{"ticketChanged"});
    EXPECT_EQ(hash_of(sink_.of<model::TicketChanged>().at(0).ticket), storage::content_hash(text));
    EXPECT_FALSE(engine->index().row(c.key).has_value());
    expect_index_matches_the_folder(*engine);

    auto down = std::async(std::launch::async, [engine = std::move(engine)]() mutable { engine.reset(); });
    const bool quick = down.wait_for(1s) == std::future_status::ready;
    EXPECT_TRUE(quick) << "the engine did not go down within a second";
    if (!quick && std::string_view(c.name) == "a FIFO") {
      // Lets a reader stuck on the FIFO go, so that the test ends.
      const int writer = ::open((tickets_folder() / c.key / "ticket.md").c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    }
    down.wait();
  }
}

// The watch is armed before the tickets are read, so what changes between
// the load's reading and the engine's first answer is not left for the next
// rebuild: an edit of a ticket the load has read and a ticket created after
// it both come in as outside changes.
TEST_F(WatchedEngineTest, ChangesMadeWhileTheProjectOpensReachTheRows) {
  const std::string key = write_outside_ticket("Fix the build");
  std::string edited;
  std::string created;
  engine::EngineAdapters adapters;
  adapters.wake = std::make_shared<engine::SilentWake>();
  adapters.after_initial_load = [&] {
    edited = comment_from_outside(key, "Done while it opened", true);
    created = write_outside_ticket("Filed while it opened");
  };
  Result<std::shared_ptr<engine::ProjectEngine>> engine =
      start_watched_engine(entry(), sink_.sink(), std::move(adapters));
  ASSERT_THAT(engine, IsOk());
  ASSERT_TRUE(sink_.wait_for("ticketChanged", 2));
  quiet();
  const std::optional<model::TicketRow> row = (*engine)->index().row(key);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(hash_of(*row), storage::content_hash(edited));
  EXPECT_TRUE((*engine)->index().row(created).has_value());
  expect_index_matches_the_folder(**engine);
}

// The load's refusal is the one given, and the watch armed for it is gone.
TEST_F(WatchedEngineTest, AProjectWithoutItsTicketsFolderDoesNotStart) {
  std::filesystem::remove_all(tickets_folder());
  Result<std::shared_ptr<engine::ProjectEngine>> engine = start_watched_engine(entry(), sink_.sink());
  EXPECT_FALSE(engine.ok());
  EXPECT_THAT(engine, HasCode(ErrorCode::kInvalidProject));
  EXPECT_THAT(engine, HasMessage("Project is missing .tarnwick/tickets"));
}

// The coalescer may hold the last reference (every other user let go while
// it applied a burst): the engine is then torn down on the coalescer itself,
// which must not wait for its own end.
TEST_F(WatchedEngineTest, EngineLetGoWhileTheCoalescerWorksIsTornDownOnIt) {
  const std::string key = write_outside_ticket("Fix the build");
  std::mutex mutex;
  std::condition_variable changed;
  bool in_sink = false;
  bool let_go = false;
  engine::EngineAdapters adapters;
  adapters.wake = std::make_shared<engine::SilentWake>();
  Result<std::shared_ptr<engine::ProjectEngine>> started = start_watched_engine(
      entry(),
      [&](const model::StreamEnvelope&) {
        std::unique_lock<std::mutex> lock(mutex);
        in_sink = true;
        changed.notify_all();
        changed.wait(lock, [&] { return let_go; });
      },
      std::move(adapters));
  ASSERT_THAT(started, IsOk());
  std::weak_ptr<engine::ProjectEngine> weak = *started;
  comment_from_outside(key, "Done");
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return in_sink; }));
  }
  started = AppError::internal("let go");
  {
    std::lock_guard<std::mutex> lock(mutex);
    let_go = true;
  }
  changed.notify_all();
  for (int i = 0; i < 500 && !weak.expired(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace tarnwick::watcher
