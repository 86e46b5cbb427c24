// Several runs of the tool editing one ticket at once: each either writes
// its comment or is refused with conflict naming the file's last writer, and
// the ticket keeps exactly the comments whose runs succeeded.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ticket_fixture.h"

namespace tarnwick::testing {
namespace {

using Json = support::Json;

class ConcurrentEditTest : public TicketFixture {};

TEST_F(ConcurrentEditTest, EveryCommentIsWrittenOrRefusedWithConflict) {
  constexpr int kWriters = 4;
  constexpr int kEditsEach = 50;
  const std::string key = create("Busy");

  struct Outcome {
    std::string comment;
    int status;
    Json error;
  };
  std::vector<std::vector<Outcome>> outcomes(kWriters);
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kEditsEach; ++i) {
        std::string comment = "writer " + std::to_string(w) + " edit " + std::to_string(i);
        ToolRun result = tool({"ticket", "edit", key, "--comment", comment, "--agent-id", "agent-" + std::to_string(w),
                               "--agent-name", "Agent " + std::to_string(w)});
        Json error;
        if (result.status != 0) {
          error = support::parse_json(result.err).value_or(Json())["error"];
        }
        outcomes[w].push_back({comment, result.status, error});
      }
    });
  }
  for (std::thread& writer : writers) writer.join();

  std::multiset<std::string> written;
  int conflicts = 0;
  for (int w = 0; w < kWriters; ++w) {
    for (const Outcome& outcome : outcomes[w]) {
      SCOPED_TRACE(outcome.comment);
      if (outcome.status == 0) {
        written.insert(outcome.comment);
        continue;
      }
      ASSERT_EQ(outcome.status, 1);
      ASSERT_EQ(outcome.error["code"], "conflict") << outcome.error;
      ++conflicts;
      // The refusal says what the file holds now and who wrote it last. That
      // can be this writer itself: a read that met another writer's bytes
      // during its exchange, just before they were put back, expects a hash
      // the file no longer has.
      const Json& context = outcome.error["context"];
      EXPECT_EQ(context["ticketKey"], key);
      EXPECT_NE(context["expectedHash"], context["actualHash"]);
      if (context.contains("conflictingActorName")) {
        EXPECT_TRUE(context["conflictingActorName"].get<std::string>().starts_with("Agent ")) << context;
      }
    }
  }

  Json ticket = ok({"ticket", "show", key})["ticket"];
  std::multiset<std::string> recorded;
  for (const Json& event : ticket["activity"]) {
    if (event["kind"] != "comment") continue;
    // The body is a heading naming the author, then the comment text.
    std::string body = event["body"];
    recorded.insert(body.substr(body.rfind('\n') + 1));
  }
  EXPECT_EQ(recorded, written);
  EXPECT_EQ(static_cast<int>(written.size()) + conflicts, kWriters * kEditsEach);
  ::testing::Test::RecordProperty("conflicts", conflicts);
  std::printf("%d of %d edits were refused with conflict\n", conflicts, kWriters * kEditsEach);
}

}  // namespace
}  // namespace tarnwick::testing
