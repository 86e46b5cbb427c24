/*
 * Checks attribute_change from two sides. A table runs it over small hand-built lists and compares
 * whole summaries, or the absence of one. The second test starts from ticket text instead: it
 * renders one event, writes another by hand, collects both, sorts them and only then asks for the
 * attribution, which is the order of calls the function's oldest-first precondition needs.
 */
#include "core/attribution/attribution.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/ticket/records.h"

namespace tarnwick::core::attribution {
namespace {

using ticket::ActivityEvent;
using ticket::Actor;
using ticket::EventKind;

// The body is a fixed text because a summary takes only id, kind, time and actor from an event.
ActivityEvent event(std::string id, EventKind kind, std::string occurred_at, Actor actor) {
  ActivityEvent out;
  out.id = std::move(id);
  out.kind = std::move(kind);
  out.occurred_at = std::move(occurred_at);
  out.actor = std::move(actor);
  out.body = "### body";
  return out;
}

// Oldest first, as attribute_change expects. The last entry has a kind outside the named ones, an
// agent without an id and a +00:00 offset, so the expected summary also shows that these come
// through unchanged.
const std::vector<ActivityEvent> kActivity = {
    event("evt_a", EventKind::kCreate, "2026-07-29T09:00:00.000Z", Actor::human("local")),
    event("evt_b", EventKind::kUpdate, "2026-07-29T10:00:00.000Z", Actor::agent("codex", "Codex")),
    event("evt_c", EventKind::other("Handoff"), "2026-07-29T11:00:00+00:00", Actor::agent(std::nullopt, "Night")),
};

TEST(AttributeChangeTest, NamesTheLatestEventAfterTheLastOneSeen) {
  const ActivitySummary latest{"evt_c", "Handoff", "2026-07-29T11:00:00+00:00", Actor::agent(std::nullopt, "Night")};
  struct Case {
    std::string name;
    std::optional<std::string_view> since;
    std::vector<ActivityEvent> activity;
    std::optional<ActivitySummary> summary;
  };
  // In the repeated id case the list is evt_a, evt_b, evt_a. The search stops at index 0, two
  // events follow, and the last one is summarized; a search from the end would find nothing after
  // its match and return nullopt.
  const std::vector<Case> cases = {
      {"nothing seen yet", std::nullopt, kActivity, latest},
      {"two events after the one seen: the later", "evt_a", kActivity, latest},
      {"one event after the one seen", "evt_b", kActivity, latest},
      {"the last event was seen: nothing new", "evt_c", kActivity, std::nullopt},
      {"an id not in the list", "evt_gone", kActivity, std::nullopt},
      {"ids compare byte for byte", "EVT_A", kActivity, std::nullopt},
      {"empty list", std::nullopt, {}, std::nullopt},
      {"empty list with since", "evt_a", {}, std::nullopt},
      {"a repeated id: the first one counts",
       "evt_a",
       {kActivity[0], kActivity[1], event("evt_a", EventKind::kComment, "2026-07-29T12:00:00Z", Actor::unknown())},
       ActivitySummary{"evt_a", "comment", "2026-07-29T12:00:00Z", Actor::unknown()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(attribute_change(c.since, c.activity), c.summary);
  }
}

// The engine re-reads a ticket that changed on disk and attributes the
// change: an agent's comment appended by hand after the event the engine
// had seen is what the change is attributed to, whatever the file order.
TEST(AttributeChangeTest, AttributesAnOutsideEditToTheEventItRecorded) {
  const std::string seen = ticket::render_event(true, EventKind::kCreate, "2026-07-29T09:00:00.000Z", std::nullopt, {},
                                                Actor::human("local"), "created this ticket", "");
  std::string outside =
      "<!-- tarnwick:event\nid: evt_0000beef\nkind: comment\noccurred_at: 2026-07-29T09:30:00.000Z\n"
      "actor:\n  type: agent\n  id: claude\n-->\n### claude commented\n\nDone.\n"
      "<!-- /tarnwick:event -->\n";
  std::vector<ActivityEvent> activity;
  std::vector<Diagnostic> diagnostics;
  // The 09:30 event stands before the 09:00 one in the text. Without the sort below, a list in
  // file order would end with the event already seen, and the first expectation would get nullopt.
  ticket::collect_activity("## Activity\n\n" + outside + "\n" + seen, 10, activity, diagnostics);
  ASSERT_TRUE(diagnostics.empty());
  ticket::sort_activity(activity);
  EXPECT_EQ(
      attribute_change(std::string_view(ticket::kExampleEventId), activity),
      (ActivitySummary{"evt_0000beef", "comment", "2026-07-29T09:30:00.000Z", Actor::agent("claude", std::nullopt)}));
  EXPECT_EQ(attribute_change(std::string_view("evt_0000beef"), activity), std::nullopt);
}

}  // namespace
}  // namespace tarnwick::core::attribution
