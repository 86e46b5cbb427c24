/*
 * The tests send commands by name through the command table, so argument reading and the JSON
 * answers are exercised along with the bodies. Tickets are often set up directly on the engine,
 * leaving the command under test as the one step in question. Two tests change the project's theme
 * to make its engine go, then check that the next command starts it again. Refusals are judged by
 * their code and, where a write or hand-off was at stake, by what was left untouched.
 */
#include "lib/ticket_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/model/ticket_row.h"
#include "core/storage/new_ticket.h"
#include "core/storage/ticket_file.h"
#include "core/storage/ticket_key.h"
#include "lib/lib_test_support.h"
#include "testing/matchers.h"
#include "testing/recording_application.h"
#include "testing/temp_dir.h"

namespace tarnwick::lib {
namespace {

using support::Json;
using test_support::invoke;
using test_support::Reply;

class TicketCommandsTest : public test_support::WorkspaceTest {
 protected:
  // Splices `members` in as raw JSON without escaping. It must hold at least one member, or the
  // comma before it breaks the object: id "a" with "query":"x" gives
  // {"projectId":"a","query":"x"}.
  std::string with_id(const std::string& id, const std::string& members) {
    return "{\"projectId\":\"" + id + "\"," + members + "}";
  }
  // A new ticket written through the project's engine; answers its row.
  core::model::TicketRow add_ticket(const std::string& id, const std::string& title) {
    auto engine = state_->engine(id);
    // EXPECT, because ASSERT returns without a value and so compiles only in a void function.
    EXPECT_TRUE(engine.ok());
    auto created = (*engine)->create_ticket(core::storage::NewTicket{.title = title});
    EXPECT_TRUE(created.ok());
    return created.ok() ? created->ticket : core::model::TicketRow{};
  }
  // Takes the project's folder name, not its id. The folder must exist already, since canonical
  // throws otherwise; resolving links makes the path comparable with the one the command hands on.
  std::filesystem::path ticket_file(const std::string& project, const std::string& key) {
    return std::filesystem::canonical(temp_ / project) / ".tarnwick" / "tickets" / key / "ticket.md";
  }
};

TEST_F(TicketCommandsTest, ReadTicketStartsTheEngineAndAnswersTheDetail) {
  const std::string id = create_project("Alpha");
  std::string key;
  {
    // In a scope of its own, so that the test holds no engine reference when the theme change lets
    // the engine go.
    auto engine = state_->engine(id);
    ASSERT_TRUE(engine.ok());
    auto created = (*engine)->create_ticket(core::storage::NewTicket{.title = "First"});
    ASSERT_TRUE(created.ok());
    key = core::model::key_of(created->ticket);
  }
  ASSERT_TRUE(state_->update_project_theme(id, "clay").ok());  // the engine goes
  // Without this, the later check for a running engine would pass even if read_ticket had started
  // nothing.
  ASSERT_EQ(state_->running_engine(id), nullptr);

  const Json detail = resolved(invoke(app_, "read_ticket", with_id(id, "\"ticketKey\":\"" + key + "\"")));
  EXPECT_EQ(detail["key"], key);
  EXPECT_NE(state_->running_engine(id), nullptr);

  // TW-9 is a well-formed key without a ticket, so the engine is reached and reports it; "ghost"
  // already fails at the engine lookup.
  EXPECT_EQ(rejected(invoke(app_, "read_ticket", with_id(id, R"("ticketKey":"TW-9")")))["code"], "ticket_not_found");
  EXPECT_EQ(rejected(invoke(app_, "read_ticket", with_id("ghost", R"("ticketKey":"TW-1")")))["code"],
            "invalid_project");
}

TEST_F(TicketCommandsTest, RebuildIndexAnswersAtOnceAndTheRowsFollowAsAnEvent) {
  const std::string id = create_project("Alpha");
  const Json snapshot = resolved(invoke(app_, "rebuild_index", with_id(id, R"("reason":"manual")")));
  EXPECT_EQ(snapshot["project"]["id"], id);
  EXPECT_TRUE(snapshot["tickets"].is_array());

  // The rebuild runs in the background, so the event may come after the answer; reading emitted()
  // without waiting would be a race.
  ASSERT_TRUE(app_.wait_for_payload("\"indexRebuilt\""));
  const std::vector<testing::RecordingApplication::Emitted> emitted = app_.emitted();
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0].event, "tarnwick://project-event");
  // Compared as a prefix that stops at emittedAt, whose value differs from run to run.
  EXPECT_THAT(emitted[0].payload,
              ::testing::StartsWith(R"({"contractVersion":1,"sequence":1,"projectId":")" + id + R"(","emittedAt":")"));
  EXPECT_EQ(Json::parse(emitted[0].payload)["event"]["data"]["reason"], "manual");
}

TEST_F(TicketCommandsTest, SearchStartsTheEngineAndAnswersTheFirstHundredMatchesInKeyOrder) {
  const std::string id = create_project("Alpha");
  std::vector<std::string> keys;
  // 120 matches exceed the limit of 100. The titles alternate between "Needle" and "needle", and
  // the query is "NEEDLE", so a case-sensitive search would find none.
  for (int i = 1; i <= 120; ++i) {
    keys.push_back(core::model::key_of(add_ticket(id, i % 2 == 0 ? "Needle even " : "needle  odd")));
  }
  add_ticket(id, "Haystack");
  // Ordered by the storage's own key comparison, because plain string order puts TW-10 before
  // TW-2.
  std::sort(keys.begin(), keys.end(),
            [](const std::string& a, const std::string& b) { return core::storage::compare_keys(a, b) < 0; });
  ASSERT_TRUE(state_->update_project_theme(id, "clay").ok());  // the engine goes
  ASSERT_EQ(state_->running_engine(id), nullptr);

  const Json found = resolved(invoke(app_, "search_tickets", with_id(id, R"("query":"NEEDLE")")));
  ASSERT_EQ(found["tickets"].size(), 100u);
  // Comparing against keys[0] to keys[99] shows that the 20 rows left out are the last in key
  // order, not an arbitrary 20.
  for (size_t i = 0; i < 100; ++i) EXPECT_EQ(found["tickets"][i]["key"], keys[i]) << i;
  EXPECT_TRUE(found["elapsedMs"].is_number());
  EXPECT_NE(state_->running_engine(id), nullptr);

  EXPECT_EQ(resolved(invoke(app_, "search_tickets", with_id(id, R"("query":"haystack")")))["tickets"].size(), 1u);
  // Even an empty query is refused for an unknown project, since the engine is looked up before
  // the search.
  EXPECT_EQ(rejected(invoke(app_, "search_tickets", with_id("ghost", R"("query":"")")))["code"], "invalid_project");
}

TEST_F(TicketCommandsTest, CreateAndEditWriteThroughTheEngineAndRefuseAStaleHashOrAnUnknownProject) {
  const std::string id = create_project("Alpha");
  const Json created = resolved(
      invoke(app_, "create_ticket", R"({"request":{"projectId":")" + id + R"(","title":"First","labels":[]}})"));
  const std::string key = created["ticket"]["key"];
  EXPECT_THAT(key, ::testing::StartsWith("TW-1"));
  EXPECT_TRUE(created["changes"].is_array());
  const std::string hash = created["ticket"]["contentHash"];
  const std::filesystem::path file = ticket_file("Alpha", key);

  // Project, hash and title vary by call while the key stays the same, so each refusal below can
  // be traced to the one argument that is wrong.
  auto edit = [&](const std::string& project, const std::string& expected, const std::string& title) {
    return invoke(app_, "edit_ticket",
                  R"({"request":{"projectId":")" + project + R"(","ticketKey":")" + key + R"(","expectedHash":")" +
                      expected + R"(","edit":{"title":")" + title + R"("}}})");
  };
  const Json edited = resolved(edit(id, hash, "Renamed"));
  EXPECT_EQ(edited["ticket"]["title"], "Renamed");
  // Read after the accepted edit, as the baseline that the refused writes must leave unchanged.
  const std::string before = ::tarnwick::testing::read_file(file);

  // `hash` dates from the creation, and the rename has since changed the content, so it is stale
  // now.
  const Json stale = rejected(edit(id, hash, "Again"));
  EXPECT_EQ(stale["code"], "conflict");
  EXPECT_EQ(::tarnwick::testing::read_file(file), before);

  // Sends the current hash, so that the unknown project is the only reason left to refuse.
  EXPECT_EQ(rejected(edit("ghost", edited["ticket"]["contentHash"], "Elsewhere"))["code"], "invalid_project");
  EXPECT_EQ(rejected(invoke(app_, "create_ticket", R"({"request":{"projectId":"ghost","title":"Lost"}})"))["code"],
            "invalid_project");
  EXPECT_EQ(::tarnwick::testing::read_file(file), before);
  size_t tickets = 0;
  // Two parents up from ticket.md is the tickets folder, which holds one entry for each ticket.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(file.parent_path().parent_path())) {
    ++tickets;
  }
  EXPECT_EQ(tickets, 1u) << "nothing was created for the unknown project";

  // A request its reader refuses never reaches a body.
  EXPECT_EQ(invoke(app_, "create_ticket", R"({"request":{"title":"No project"}})").reply().kind, Reply::kRejectedText);
}

TEST_F(TicketCommandsTest, OpenTicketFileHandsOnTheCanonicalPathAndNamesTheKeyWhenRefused) {
  const std::string id = create_project("Alpha");
  const std::string key = core::model::key_of(add_ticket(id, "First"));
  const std::filesystem::path file = ticket_file("Alpha", key);
  const std::string args = with_id(id, R"("ticketKey":")" + key + "\"");

  EXPECT_TRUE(resolved(invoke(app_, "open_ticket_file", args)).is_null());
  ASSERT_EQ(handoff_.opened().size(), 1u);
  EXPECT_EQ(handoff_.opened()[0], file);

  // From here the fake still records each path but reports that it was not opened, which leads to
  // the error branch.
  handoff_.set_accept(false);
  const Json refused = rejected(invoke(app_, "open_ticket_file", args));
  EXPECT_EQ(refused["code"], "io");
  EXPECT_EQ(refused["recoverable"], true);
  EXPECT_EQ(refused["message"], "macOS would not open " + key +
                                    "'s file. Open it from Finder, or set a default application for Markdown files.");
  EXPECT_EQ(refused["context"], (Json{{"path", file.string()}, {"ticketKey", key}}));

  // Keys outside the grammar are refused before a path is built (the same
  // refusal with no project folder at all), a missing ticket as missing.
  for (const std::string& bad : {std::string("../x"), key + "/../" + key}) {
    // The second key, such as TW-1/../TW-1, would lead back to an existing ticket's folder if used
    // as a path, so a check for existence alone would let it through.
    const Json error = rejected(invoke(app_, "open_ticket_file", with_id(id, R"("ticketKey":")" + bad + "\"")));
    auto grammar = core::storage::resolve_ticket_path("/nowhere", bad);
    ASSERT_FALSE(grammar.ok());
    EXPECT_EQ(error["message"], grammar.error().message()) << bad;
    EXPECT_EQ(error["code"], std::string(to_string(grammar.error().code()))) << bad;
  }
  EXPECT_EQ(rejected(invoke(app_, "open_ticket_file", with_id(id, R"("ticketKey":"TW-9")")))["code"],
            "ticket_not_found");
  // One accepted and one refused hand-off. The malformed and missing keys added none, because
  // their path was never resolved.
  EXPECT_EQ(handoff_.opened().size(), 2u);
}

}  // namespace
}  // namespace tarnwick::lib
