// Bringing a burst into a real engine's index, with the settling pauses and
// the own-write clock replaced, so no test sleeps.
#include "engine/burst.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <vector>

#include "core/index/ticket_index.h"
#include "core/model/activity_summary.h"
#include "core/storage/run_as_nobody_test_support.h"
#include "engine/engine_test_support.h"
#include "engine/project_engine.h"

namespace tarnwick::engine {
namespace {

using namespace test_support;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class ProcessBurstTest : public EngineFixture {
 protected:
  std::shared_ptr<ProjectEngine> start() {
    EngineAdapters adapters;
    adapters.clock = std::make_shared<FixedClock>([this] { return now_.load(); });
    return EngineFixture::start(std::move(adapters));
  }

  void bring_in(ProjectEngine& engine, ChangedFiles changed) {
    BurstOptions options;
    options.pause = [this](std::chrono::milliseconds length) {
      now_.store(now_.load() + length);
      if (during_pause_) during_pause_();
    };
    const MonotonicInstant start = now_.load();
    now_.store(start + 140ms);
    process_burst(engine, changed, start, options);
  }

  // The engine's clock: the test's own thread moves it, and the engine's
  // coalescer reads it from its thread.
  std::atomic<MonotonicInstant> now_{MonotonicInstant{} + 1h};
  std::function<void()> during_pause_;
};

TEST_F(ProcessBurstTest, OutsideCommentArrivesOnceWithItsCountAndAttribution) {
  const std::string key = write_outside_ticket("Fix the build");
  std::shared_ptr<ProjectEngine> engine = start();
  const std::string text = comment_from_outside(key, "Done on my side");

  bring_in(*engine, {{ticket_path(key), 3}});

  std::vector<model::TicketChanged> changes = sink_.of<model::TicketChanged>();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(sink_.types(), std::vector<std::string>{"ticketChanged"});
  EXPECT_EQ(changes[0].coalesced_events, 3u);
  EXPECT_DOUBLE_EQ(changes[0].detected_in_ms, 175.0);  // quiet wait + one settle pause
  EXPECT_EQ(hash_of(changes[0].ticket), storage::content_hash(text));
  ASSERT_TRUE(changes[0].attribution.has_value());
  EXPECT_THAT(model::to_json(*changes[0].attribution).dump(), HasSubstr("claude"));
  EXPECT_EQ(hash_of(*engine->index().row(key)), storage::content_hash(text));
}

TEST_F(ProcessBurstTest, TextTheIndexAlreadyHoldsMakesNoEvent) {
  const std::string key = write_outside_ticket("Fix the build");
  std::shared_ptr<ProjectEngine> engine = start();
  bring_in(*engine, {{ticket_path(key), 1}});
  EXPECT_THAT(sink_.types(), IsEmpty());
}

TEST_F(ProcessBurstTest, TextThatNoLongerParsesGivesADegradedRow) {
  const std::string key = write_outside_ticket("Fix the build");
  std::shared_ptr<ProjectEngine> engine = start();
  tarnwick::testing::write_file(ticket_path(key), "---\ntitle: [unclosed\n---\n");
  bring_in(*engine, {{ticket_path(key), 1}});
  std::vector<model::TicketChanged> changes = sink_.of<model::TicketChanged>();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<model::DegradedRow>(changes[0].ticket));
}

TEST_F(ProcessBurstTest, DeletedTicketIsRemovedAndAnUnknownPathIsNot) {
  const std::string key = write_outside_ticket("Fix the build");
  std::shared_ptr<ProjectEngine> engine = start();
  std::filesystem::remove_all(ticket_path(key).parent_path());
  bring_in(*engine, {{ticket_path(key), 1}, {ticket_path("TW-99"), 1}});
  std::vector<model::TicketRemoved> removed = sink_.of<model::TicketRemoved>();
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].ticket_key, key);
  EXPECT_EQ(sink_.types().size(), 1u);
  EXPECT_FALSE(engine->index().row(key).has_value());
}

// What the ticket listing would not list is not a ticket, whatever stands at
// the path now: the row goes, as after a rebuild, and nothing is opened (a
// FIFO would hold the coalescer for good, /dev/zero would be read until
// memory runs out).
TEST_F(ProcessBurstTest, EntriesThatAreNotTicketFilesAreTakenOutAsARebuildLeavesThemOut) {
  tarnwick::testing::TempDir outside;
  tarnwick::testing::write_file(outside / "ticket.md", read(ticket_path(write_outside_ticket("Template"))));
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& ticket_file)> replace;
  };
  const std::vector<Case> cases = {
      {"a FIFO", [](const std::filesystem::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }},
      {"a link to a device",
       [](const std::filesystem::path& file) { std::filesystem::create_symlink("/dev/zero", file); }},
      {"a link out of the project",
       [&](const std::filesystem::path& file) { std::filesystem::create_symlink(outside / "ticket.md", file); }},
      {"a loop of links",
       [](const std::filesystem::path& file) {
         std::filesystem::create_symlink("loop", file.parent_path() / "loop");
         std::filesystem::create_symlink("loop", file);
       }},
      {"its folder a link out of the project",
       [&](const std::filesystem::path& file) {
         std::filesystem::remove_all(file.parent_path());
         std::filesystem::create_directory_symlink(outside.path(), file.parent_path());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink_.clear();
    const std::string key = write_outside_ticket(c.name);
    std::shared_ptr<ProjectEngine> engine = start();
    ASSERT_TRUE(engine->index().row(key).has_value());
    const std::filesystem::path path = ticket_path(key);
    std::filesystem::remove(path);
    c.replace(path);

    bring_in(*engine, {{path, 1}});
    std::vector<model::TicketRemoved> removed = sink_.of<model::TicketRemoved>();
    ASSERT_THAT(sink_.types(), ElementsAre("ticketRemoved"));
    EXPECT_EQ(removed[0].ticket_key, key);
    EXPECT_FALSE(engine->index().row(key).has_value());
    core::index::TicketIndex fresh(1);
    Result<model::IndexSnapshot> rebuilt = fresh.rebuild(root_, "TW");
    ASSERT_THAT(rebuilt, IsOk());
    EXPECT_EQ(engine->snapshot().tickets, rebuilt->rows);
    bring_in(*engine, {{path, 1}});
    EXPECT_EQ(sink_.types().size(), 1u);
  }
}

// A ticket file that is there but cannot be read is not a removal: it shows
// as a degraded row carrying the read error, as a rebuild shows it. The run
// is as nobody, for whom a file of mode 000 cannot be read.
class UnreadableBurstTest : public storage::test_support::RunAsNobodyTest {};

TEST_F(UnreadableBurstTest, AFileThatCannotBeReadIsShownDegradedOnce) {
  const std::filesystem::path root = folder() / "project";
  if (!storage::test_support::RunAsNobody::in_child()) {
    ASSERT_THAT(storage::initialize_project(root, "Demo", "TW", std::nullopt, "2026-01-01T00:00:00.000Z"), IsOk());
    storage::NewTicket request;
    request.title = "Soon unreadable";
    Result<model::TicketWrite> write =
        storage::prepare_new_ticket_as(root, "TW", request, kFixedNow, ticket::Actor::agent("claude", "Claude"));
    ASSERT_THAT(write, IsOk());
    ASSERT_THAT(storage::atomic_write("Saving ticket", write->path, write->text), IsOk());
    // Everything belongs to nobody, who may then take the file's rights away.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder())) {
      ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chown(folder().c_str(), 65534, 65534), 0);
  }
  if (!in_child()) return;

  RecordingSink sink;
  Result<core::project::ProjectDocument> document = storage::read_project(root);
  ASSERT_THAT(document, IsOk());
  EngineAdapters adapters;
  adapters.clock = std::make_shared<FixedClock>();
  Result<std::shared_ptr<ProjectEngine>> engine = ProjectEngine::start_with_adapter(
      model::ProjectReference::from_project(document->project(), root.string()), sink.sink(), std::move(adapters));
  ASSERT_THAT(engine, IsOk());
  ASSERT_EQ((*engine)->snapshot().tickets.size(), 1u);
  const std::string key = model::key_of((*engine)->snapshot().tickets[0]);
  const std::filesystem::path path = std::filesystem::canonical(root) / ".tarnwick/tickets" / key / "ticket.md";
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);

  BurstOptions options;
  options.pause = [](std::chrono::milliseconds) {};
  process_burst(**engine, {{path, 1}}, MonotonicClock::now(), options);
  EXPECT_THAT(sink.types(), ElementsAre("ticketChanged"));
  const std::optional<model::TicketRow> row = (*engine)->index().row(key);
  ASSERT_TRUE(row.has_value());
  const auto* degraded = std::get_if<model::DegradedRow>(&*row);
  ASSERT_NE(degraded, nullptr);
  EXPECT_EQ(degraded->diagnostic.code, ErrorCode::kPermissionDenied);
  // Nothing changed since: the next notification brings no second event.
  process_burst(**engine, {{path, 2}}, MonotonicClock::now(), options);
  EXPECT_THAT(sink.types(), ElementsAre("ticketChanged"));
}

TEST_F(ProcessBurstTest, FileGoneWhileSettlingIsSkippedForThisBurst) {
  const std::string key = write_outside_ticket("Fix the build");
  std::shared_ptr<ProjectEngine> engine = start();
  comment_from_outside(key, "Done");
  during_pause_ = [&] { std::filesystem::remove(ticket_path(key)); };
  bring_in(*engine, {{ticket_path(key), 1}});
  EXPECT_THAT(sink_.types(), IsEmpty());
  EXPECT_TRUE(engine->index().row(key).has_value());
}

// The files of a burst settle together: the burst takes the pauses of its
// slowest file, and the events still come in path order with each file's own
// outcome: read once still, removed when gone at the start, skipped when gone
// while settling, read after the last round when it never holds still.
TEST_F(ProcessBurstTest, FilesOfABurstSettleTogetherAndKeepTheirOrder) {
  const std::string still = write_outside_ticket("Still");
  const std::string deleted = write_outside_ticket("Deleted");
  const std::string vanishing = write_outside_ticket("Vanishing");
  const std::string restless = write_outside_ticket("Restless");
  std::shared_ptr<ProjectEngine> engine = start();
  const std::string still_text = comment_from_outside(still, "Done");
  std::filesystem::remove_all(ticket_path(deleted).parent_path());
  const std::string vanishing_hash = hash_of(*engine->index().row(vanishing));
  comment_from_outside(vanishing, "Soon gone");
  int pauses = 0;
  during_pause_ = [&] {
    if (++pauses == 1) std::filesystem::remove(ticket_path(vanishing));
    tarnwick::testing::write_file(ticket_path(restless), read(ticket_path(restless)) + "\nmore\n");
  };

  const ChangedFiles changed = {
      {ticket_path(still), 2}, {ticket_path(deleted), 1}, {ticket_path(vanishing), 1}, {ticket_path(restless), 4}};
  bring_in(*engine, changed);

  EXPECT_EQ(pauses, kSettleRounds);
  std::vector<std::string> expected_types;
  std::vector<std::string> expected_keys;
  for (const auto& [path, count] : changed) {
    const std::string key = path.parent_path().filename().string();
    if (key == vanishing) continue;
    expected_types.push_back(key == deleted ? "ticketRemoved" : "ticketChanged");
    expected_keys.push_back(key);
  }
  EXPECT_EQ(sink_.types(), expected_types);
  std::vector<std::string> keys;
  for (const model::TicketChanged& change : sink_.of<model::TicketChanged>()) {
    keys.push_back(model::key_of(change.ticket));
    EXPECT_DOUBLE_EQ(change.detected_in_ms, 140.0 + 35.0 * kSettleRounds);
    EXPECT_EQ(change.coalesced_events, model::key_of(change.ticket) == still ? 2u : 4u);
  }
  std::vector<std::string> changed_keys = expected_keys;
  std::erase(changed_keys, deleted);
  EXPECT_EQ(keys, changed_keys);
  ASSERT_EQ(sink_.of<model::TicketRemoved>().size(), 1u);
  EXPECT_EQ(sink_.of<model::TicketRemoved>()[0].ticket_key, deleted);

  EXPECT_EQ(hash_of(*engine->index().row(still)), storage::content_hash(still_text));
  EXPECT_EQ(hash_of(*engine->index().row(restless)), storage::content_hash(read(ticket_path(restless))));
  EXPECT_FALSE(engine->index().row(deleted).has_value());
  ASSERT_TRUE(engine->index().row(vanishing).has_value());
  EXPECT_EQ(hash_of(*engine->index().row(vanishing)), vanishing_hash);
}

TEST_F(ProcessBurstTest, GoneProjectFolderIsReportedInsteadOfRemovingTickets) {
  const std::string key = write_outside_ticket("Fix the build");
  std::shared_ptr<ProjectEngine> engine = start();
  const std::filesystem::path path = ticket_path(key);
  std::filesystem::remove_all(root_);
  bring_in(*engine, {{path, 1}});
  EXPECT_EQ(sink_.types(), std::vector<std::string>{"projectUnavailable"});
  EXPECT_TRUE(engine->index().row(key).has_value());
}

// The engine's own write is recognised by its text for five seconds; here
// another program wrote something else in between, so only the window tells
// an echo from a change back to the engine's text.
TEST_F(ProcessBurstTest, OwnWriteIsRecognisedForFiveSeconds) {
  struct Case {
    std::chrono::nanoseconds after;
    size_t events;
  };
  for (const Case& c : {Case{4999ms, 0}, Case{5s, 1}}) {
    SCOPED_TRACE(c.after.count());
    sink_.clear();
    const std::string key = write_outside_ticket("Fix the build");
    std::shared_ptr<ProjectEngine> engine = start();
    const MonotonicInstant written_at = now_.load();
    Result<model::WriteResult> own = engine->edit_ticket(
        key,
        [] {
          ticket::TicketEdit edit;
          edit.title = "Fix the build, again";
          return edit;
        }(),
        storage::content_hash(read(ticket_path(key))));
    ASSERT_THAT(own, IsOk());
    const std::string own_text = read(ticket_path(key));

    tarnwick::testing::write_file(ticket_path(key), own_text + "\nmore\n");
    // The engine's own notification comes late, after the other program's.
    bring_in(*engine, {{ticket_path(key), 1}});
    ASSERT_EQ(sink_.count("ticketChanged"), 1u);

    tarnwick::testing::write_file(ticket_path(key), own_text);
    now_.store(written_at + c.after - 175ms);
    bring_in(*engine, {{ticket_path(key), 1}});
    EXPECT_EQ(sink_.count("ticketChanged"), 1u + c.events);
  }
}

}  // namespace
}  // namespace tarnwick::engine
