/*
 * Checks how parsed options turn into the values of a ticket request: words, property edits,
 * checklist toggles, moves and text edits. Each test builds its Options through parsed() and hands
 * them to the function under test, with a Project where the project's settings decide. Refusals
 * are mostly compared by their exact message, so rewording one in the code breaks a test here.
 */
#include "cli/ticket_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/matchers.h"

namespace tarnwick::cli {
namespace {

using core::ticket::ChecklistToggle;
using core::ticket::Property;
using tarnwick::testing::HasCode;
using tarnwick::testing::HasMessage;
using tarnwick::testing::IsOk;
using ::testing::ElementsAre;
using ::testing::Field;

// Options that take the argument after them as their value, written without the leading dashes;
// Options::parse is handed this list and the flags below to tell the two kinds apart.
constexpr std::string_view kTicketValues[] = {"status", "priority", "due",       "type",  "estimate",  "description",
                                              "check",  "uncheck",  "move-item", "after", "edit-item", "item-text"};
constexpr std::string_view kTicketFlags[] = {"clear-due", "clear-type"};

// The parse result is dereferenced without a look at its error, so an argument list passed here
// has to be one that parses.
Options parsed(std::vector<std::string> args) { return *Options::parse(args, kTicketValues, kTicketFlags); }

// Switches on due alone; the tests count on type keeping a default of off.
core::project::Project project_with_due() {
  core::project::Project project;
  project.properties.due.enabled = true;
  return project;
}

TEST(TicketOptions, TogglesCheckFirstThenUncheckEachInTheOrderGiven) {
  Options options = parsed({"--check", "ck_1", "--uncheck", "ck_2", "--check", "ck_3"});
  // The arguments name ck_1, ck_2, ck_3 in that order, yet ck_3 comes before ck_2, since the
  // checks are gathered before the unchecks.
  EXPECT_THAT(toggles(options), ElementsAre(ChecklistToggle{"ck_1", true}, ChecklistToggle{"ck_3", true},
                                            ChecklistToggle{"ck_2", false}));
}

TEST(TicketOptions, VocabularyWordsAreExactAndRefusalsQuoteTheValue) {
  EXPECT_EQ(**status(parsed({"--status", "in_review"})), core::ticket::Status::kInReview);
  // An absent option is a success holding an empty optional, not an error, hence the two layers to
  // look through.
  EXPECT_FALSE(status(parsed({}))->has_value());
  EXPECT_THAT(status(parsed({"--status", "Done\t"})),
              HasMessage("status is one of backlog, todo, in_progress, in_review, done, canceled; found \"Done\\t\""));
  EXPECT_THAT(priority(parsed({"--priority", "P1"})),
              HasMessage("priority is one of urgent, p1, p2, p3, p4, none; found \"P1\""));
}

TEST(TicketOptions, PropertyEditsOfAnEnabledAndADisabledProperty) {
  core::project::Project project = project_with_due();
  EXPECT_FALSE(property_edit(parsed({}), project, Property::kDue)->is_change());
  EXPECT_TRUE(property_edit(parsed({"--clear-due"}), project, Property::kDue)->is_removal());
  auto set = property_edit(parsed({"--due", " 2026-08-01 "}), project, Property::kDue);
  ASSERT_THAT(set, IsOk());
  EXPECT_EQ(set->value(), "2026-08-01");
  EXPECT_THAT(property_edit(parsed({"--due", "2026-08-01", "--clear-due"}), project, Property::kDue),
              HasMessage("--due and --clear-due disagree"));
  // Type is off: clearing is refused just like setting.
  for (auto args : {std::vector<std::string>{"--clear-type"}, std::vector<std::string>{"--type", "bug"}}) {
    auto refused = property_edit(parsed(args), project, Property::kType);
    EXPECT_THAT(refused, HasCode(ErrorCode::kParseFailed));
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().message().starts_with("This project has not enabled the type property"))
        << refused.error().message();
  }
  EXPECT_EQ(property_flags(Property::kEstimate).clear, "clear-estimate");
}

TEST(TicketOptions, ChecklistMovesAndTextEditsNeedTheirItem) {
  auto top = moved_item(parsed({"--move-item", "ck_2"}));
  ASSERT_THAT(top, IsOk());
  EXPECT_THAT(*top, ::testing::Optional(Field(&core::ticket::ChecklistMove::after, std::nullopt)));
  EXPECT_EQ((*moved_item(parsed({"--move-item", "ck_2", "--after", "ck_1"})))->after, "ck_1");
  EXPECT_THAT(moved_item(parsed({"--after", "ck_1"})), HasMessage("--after needs --move-item"));
  EXPECT_THAT(edited_item(parsed({"--edit-item", "ck_1"})), HasMessage("--edit-item needs --item-text"));
  EXPECT_THAT(edited_item(parsed({"--item-text", "x"})), HasMessage("--item-text needs --edit-item"));
  // An empty text counts as given and passes through as the new text; it is not taken for a
  // missing --item-text.
  EXPECT_EQ((*edited_item(parsed({"--edit-item", "ck_1", "--item-text", ""})))->text, "");
}

}  // namespace
}  // namespace tarnwick::cli
