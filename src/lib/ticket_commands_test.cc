#include "lib/ticket_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/model/ticket_row.h"
#include "core/storage/new_ticket.h"
#include "lib/event_sink.h"
#include "lib/lib_test_support.h"

namespace tarnwick::lib {
namespace {

using support::Json;
using test_support::invoke;
using test_support::Reply;

class TicketCommandsTest : public test_support::WorkspaceTest {
 protected:
  std::string with_id(const std::string& id, const std::string& members) {
    return "{\"projectId\":\"" + id + "\"," + members + "}";
  }
};

TEST_F(TicketCommandsTest, ReadTicketStartsTheEngineAndAnswersTheDetail) {
  const std::string id = create_project("Alpha");
  std::string key;
  {
    auto engine = state_->engine(id, event_sink(app_));
    ASSERT_TRUE(engine.ok());
    auto created = (*engine)->create_ticket(core::storage::NewTicket{.title = "First"});
    ASSERT_TRUE(created.ok());
    key = core::model::key_of(created->ticket);
  }
  ASSERT_TRUE(state_->update_project_theme(id, "clay").ok());  // the engine goes
  ASSERT_EQ(state_->running_engine(id), nullptr);

  const Json detail = resolved(invoke(app_, "read_ticket", with_id(id, "\"ticketKey\":\"" + key + "\"")));
  EXPECT_EQ(detail["key"], key);
  EXPECT_NE(state_->running_engine(id), nullptr);

  EXPECT_EQ(rejected(invoke(app_, "read_ticket", with_id(id, R"("ticketKey":"TW-9")")))["code"], "ticket_not_found");
  EXPECT_EQ(rejected(invoke(app_, "read_ticket", with_id("ghost", R"("ticketKey":"TW-1")")))["code"],
            "invalid_project");
}

TEST_F(TicketCommandsTest, RebuildIndexAnswersAtOnceAndTheRowsFollowAsAnEvent) {
  const std::string id = create_project("Alpha");
  const Json snapshot = resolved(invoke(app_, "rebuild_index", with_id(id, R"("reason":"manual")")));
  EXPECT_EQ(snapshot["project"]["id"], id);
  EXPECT_TRUE(snapshot["tickets"].is_array());

  ASSERT_TRUE(app_.wait_for_payload("\"indexRebuilt\""));
  const std::vector<test_support::Emitted> emitted = app_.emitted();
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0].event, "tarnwick://project-event");
  EXPECT_THAT(emitted[0].payload,
              ::testing::StartsWith(R"({"contractVersion":1,"sequence":1,"projectId":")" + id + R"(","emittedAt":")"));
  EXPECT_EQ(Json::parse(emitted[0].payload)["event"]["data"]["reason"], "manual");
}

}  // namespace
}  // namespace tarnwick::lib
