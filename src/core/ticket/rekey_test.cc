/*
 * Runs the key change on fixture tickets and compares the outcome with text built by hand from the
 * same fixture. The helpers read and parse a fixture, swap single lines in it, and mask the random
 * event ids so that whole files can be compared. The tests cover a ticket that already has
 * activity, one that ends at its front matter, and a refused key.
 */
#include "core/ticket/rekey.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "testing/temp_dir.h"

namespace tarnwick::core::ticket {
namespace {

constexpr char kRekeyedAt[] = "2026-12-15T21:00:00.000Z";

std::string fixture(const std::string& name) {
  return tarnwick::testing::read_file(tarnwick::testing::source_path("tests/testdata/references/" + name));
}

// Returns an empty document after a failed parse, because a helper that returns a value can't use
// the `ASSERT` macros to stop the test.
TicketDocument parsed_with_key(const std::string& text, const std::string& key) {
  error::Checked<TicketDocument> document = TicketDocument::parse(text, key);
  EXPECT_TRUE(document.ok()) << document.diagnostic().display();
  return document.ok() ? std::move(*document) : TicketDocument{};
}

Actor scout() { return Actor{ActorType::kAgent, "scout-7", "Scout"}; }

// Matches exactly eight lowercase hex digits, so a minted id of another shape stays unmasked and
// makes the comparison fail.
std::string with_fixed_event_ids(std::string text) {
  return std::regex_replace(text, std::regex("id: evt_[0-9a-f]{8}\n"), "id: evt_<minted>\n");
}

// Replaces the first occurrence alone, and fails the test if there is none, so a changed fixture
// can't slip through unnoticed.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(RekeyTest, ChangesTheKeyAndUpdatedAtInPlaceAndRecordsOneEvent) {
  const std::string original = fixture("collided.md");
  const TicketDocument document = parsed_with_key(original, "TW-12k");

  error::Checked<AppliedEdit> applied = rekey_as(document, "TW-12m", kRekeyedAt, scout());
  ASSERT_TRUE(applied.ok()) << applied.diagnostic().display();

  std::string expected = replaced(original, "key: TW-12k\n", "key: TW-12m\n");
  expected = replaced(expected, "updated_at: 2026-07-22T10:15:00.000Z\n", "updated_at: 2026-12-15T21:00:00.000Z\n");
  // The new event goes at the very end of the file, after one blank line. Its id is written in
  // masked form already.
  expected +=
      "\n"
      "<!-- tarnwick:event\n"
      "id: evt_<minted>\n"
      "kind: update\n"
      "occurred_at: 2026-12-15T21:00:00.000Z\n"
      "actor:\n"
      "  type: agent\n"
      "  id: scout-7\n"
      "  name: Scout\n"
      "changes:\n"
      "  - field: key\n"
      "    from: TW-12k\n"
      "    to: TW-12m\n"
      "-->\n"
      "### Scout renumbered this ticket from TW-12k\n"
      "<!-- /tarnwick:event -->\n";
  // Both sides are masked, so that event ids the fixture itself carries are treated alike.
  EXPECT_EQ(with_fixed_event_ids(applied->text), with_fixed_event_ids(expected));

  EXPECT_EQ(applied->changes, (std::vector<FieldChange>{{"key", "TW-12k", "TW-12m"}}));
  const Ticket& ticket = applied->document.ticket;
  EXPECT_EQ(ticket.key, "TW-12m");
  EXPECT_EQ(ticket.id, document.ticket.id);
  // One event from the fixture plus the new one, which must come last.
  ASSERT_EQ(ticket.activity.size(), 2u);
  const ActivityEvent& last = ticket.activity.back();
  EXPECT_EQ(last.kind, EventKind(EventKind::kUpdate));
  EXPECT_EQ(last.occurred_at, kRekeyedAt);
  EXPECT_EQ(last.actor, scout());
  EXPECT_EQ(last.changes, applied->changes);
  EXPECT_EQ(applied->document.render(), applied->text);
  // The document passed in is left as it was.
  EXPECT_EQ(document.render(), original);
}

TEST(RekeyTest, AddsTheActivitySectionToATicketThatEndsAtItsClosingLine) {
  const std::string original = fixture("bare.md");
  // Guards the point of this test: with no line feed after the closing `---`, the edit has to
  // supply one before the Activity heading.
  ASSERT_TRUE(original.ends_with("\n---"));
  const TicketDocument document = parsed_with_key(original, "TW-12k");

  error::Checked<AppliedEdit> applied =
      rekey_as(document, "TW-12a", kRekeyedAt, Actor{ActorType::kHuman, "local", std::nullopt});
  ASSERT_TRUE(applied.ok()) << applied.diagnostic().display();

  EXPECT_THAT(applied->text, ::testing::HasSubstr("\nkey: TW-12a\n"));
  EXPECT_THAT(applied->text, ::testing::HasSubstr("---\n## Activity\n\n<!-- tarnwick:event\n"));
  // The local human without a name is written as `You`, where the agent above appears by name.
  EXPECT_THAT(applied->text, ::testing::HasSubstr("### You renumbered this ticket from TW-12k\n"));
  ASSERT_EQ(applied->document.ticket.activity.size(), 1u);
  EXPECT_EQ(applied->document.ticket.activity.back().changes, applied->changes);
}

TEST(RekeyTest, RefusesTheKeyTheTicketAlreadyCarries) {
  const TicketDocument document = parsed_with_key(fixture("collided.md"), "TW-12k");

  error::Checked<AppliedEdit> applied = rekey_as(document, "TW-12k", kRekeyedAt, scout());

  ASSERT_FALSE(applied.ok());
  EXPECT_EQ(applied.diagnostic(), Diagnostic::parse_failed("TW-12k is the key this ticket already carries"));
}

}  // namespace
}  // namespace tarnwick::core::ticket
