/*
 * Pins which property values a project accepts, the exact wording of each refusal, and the order
 * in which several bad values are reported. Small builders make a PropertiesConfig with one
 * feature varied, and others spell out the expected messages by hand, so a changed word in the
 * rules fails here. The accept and accept_edit tests run tables in which an empty refusal means
 * the case must pass.
 */
#include "core/project/property_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/project/project.h"
#include "core/ticket/edit_request.h"
#include "testing/matchers.h"

namespace tarnwick::core::project {
namespace {

using ::tarnwick::testing::HasDiagnostic;
using ticket::Property;

using ticket::ClearableText;
using ticket::TicketEdit;
using ticket::TicketProperties;

// The property's word appears three times, the last inside the settings path, as in
// properties.due.enabled.
std::string disabled_message(const std::string& p) {
  return "This project has not enabled the " + p + " property, so a ticket in it carries no " + p +
         ". Turn it on in Settings under Ticket properties, or in .tarnwick/tarnwick.yaml under properties." + p +
         ".enabled.";
}

// A default PropertiesConfig has all four properties off, so tests that want to get past the
// switch start here.
PropertiesConfig all_on() {
  PropertiesConfig config;
  config.type.enabled = true;
  config.due.enabled = true;
  config.start.enabled = true;
  config.estimate.enabled = true;
  return config;
}

// Leaves the system unset and relies on t-shirt being the default. An empty list gives a scale
// that refuses every value.
PropertiesConfig tshirt(std::vector<std::string> sizes) {
  PropertiesConfig config = all_on();
  config.estimate.values = std::move(sizes);
  return config;
}

PropertiesConfig with_system(EstimateSystem system) {
  PropertiesConfig config = all_on();
  config.estimate.system = system;
  return config;
}

// The accept rules look only at the map's keys, so the label and its colour are filler. The order
// of the arguments is lost in the map: {"feature", "bug"} is listed as "bug, feature".
PropertiesConfig with_types(std::vector<std::string> slugs) {
  PropertiesConfig config = all_on();
  for (const auto& slug : slugs) config.type.values[slug] = Label{slug, "red"};
  return config;
}

// Written out rather than taken from vocabulary(), so the tests don't compare the code with
// itself.
const std::string kFibVocabulary = "one of 1, 2, 3, 5, 8, 13";
const std::string kDurationVocabulary = "a number and a unit, such as 2h, 1.5d or 1w";

// The quoted argument must arrive with its quotes and escapes already in place, as in "\"M\"".
std::string estimate_refusal(const std::string& quoted, const std::string& system, const std::string& vocabulary) {
  return "The estimate " + quoted + " is not one this project's " + system + " scale can read. Expected " + vocabulary +
         ".";
}

std::string type_refusal(const std::string& quoted, const std::string& defined) {
  return "The type " + quoted + " is not defined in this project. " + defined +
         " Define it in Settings under Ticket properties, or in .tarnwick/tarnwick.yaml under properties.type.values.";
}

// Covers each stage of accept: the switch, the general check and the project's vocabulary. The
// message shows which stage refused: "1\th" fails the general check and gets its single-line
// wording, while "3 days" passes that and is refused by the duration scale.
TEST(Accept, JudgesValuesAgainstTheProjectSettings) {
  struct Case {
    std::string name;
    PropertiesConfig config;
    Property property;
    std::string value;
    // Differs from value where white space is trimmed: " 2026-09-28 " is stored without its
    // blanks.
    std::string stored;   // when accepted
    std::string refusal;  // when refused
  };
  const std::vector<std::string> sizes = {"xs", "s", "m", "l", "xl"};
  // The rows sit at the edges of each rule: 21 is a Fibonacci number but past the scale's last
  // value, 13; "0h" has the right form but no length; "1.h" lacks a digit after the point; 45m
  // must stay 45m and not be turned into hours.
  const Case cases[] = {
      {"due off", PropertiesConfig{}, Property::kDue, "2026-09-28", "", disabled_message("due")},
      {"type off", PropertiesConfig{}, Property::kType, "bug", "", disabled_message("type")},
      {"start off", PropertiesConfig{}, Property::kStart, "2026-09-28", "", disabled_message("start")},
      {"estimate off", PropertiesConfig{}, Property::kEstimate, "m", "", disabled_message("estimate")},
      {"due trimmed", all_on(), Property::kDue, " 2026-09-28 ", "2026-09-28", ""},
      {"start date", all_on(), Property::kStart, "2024-02-29", "2024-02-29", ""},
      {"bad date passes the date check's refusal on", all_on(), Property::kDue, "2026-9-28", "",
       "due is a date of the form YYYY-MM-DD, such as 2026-09-28; found \"2026-9-28\""},
      {"tshirt size", tshirt(sizes), Property::kEstimate, "m", "m", ""},
      {"tshirt is case-sensitive", tshirt(sizes), Property::kEstimate, "M", "",
       estimate_refusal("\"M\"", "tshirt", "one of xs, s, m, l, xl")},
      {"tshirt unknown size", tshirt(sizes), Property::kEstimate, "xxl", "",
       estimate_refusal("\"xxl\"", "tshirt", "one of xs, s, m, l, xl")},
      {"tshirt without sizes", tshirt({}), Property::kEstimate, "m", "",
       estimate_refusal("\"m\"", "tshirt", "this project's t-shirt scale, which defines no values yet")},
      {"fibonacci 13", with_system(EstimateSystem::kFibonacci), Property::kEstimate, "13", "13", ""},
      {"fibonacci 4", with_system(EstimateSystem::kFibonacci), Property::kEstimate, "4", "",
       estimate_refusal("\"4\"", "fibonacci", kFibVocabulary)},
      {"fibonacci 21", with_system(EstimateSystem::kFibonacci), Property::kEstimate, "21", "",
       estimate_refusal("\"21\"", "fibonacci", kFibVocabulary)},
      {"fibonacci 0", with_system(EstimateSystem::kFibonacci), Property::kEstimate, "0", "",
       estimate_refusal("\"0\"", "fibonacci", kFibVocabulary)},
      {"duration 1.5d", with_system(EstimateSystem::kDuration), Property::kEstimate, "1.5d", "1.5d", ""},
      {"duration 45m kept as written", with_system(EstimateSystem::kDuration), Property::kEstimate, " 45m", "45m", ""},
      {"duration 1w", with_system(EstimateSystem::kDuration), Property::kEstimate, "1w", "1w", ""},
      {"duration 0h", with_system(EstimateSystem::kDuration), Property::kEstimate, "0h", "",
       estimate_refusal("\"0h\"", "duration", kDurationVocabulary)},
      {"duration 1.h", with_system(EstimateSystem::kDuration), Property::kEstimate, "1.h", "",
       estimate_refusal("\"1.h\"", "duration", kDurationVocabulary)},
      {"duration words", with_system(EstimateSystem::kDuration), Property::kEstimate, "3 days", "",
       estimate_refusal("\"3 days\"", "duration", kDurationVocabulary)},
      {"estimate with a tab inside", with_system(EstimateSystem::kDuration), Property::kEstimate, "1\th", "",
       "estimate is a single line of 1 to 60 characters; found \"1\\th\""},
      {"type trimmed before lookup", with_types({"bug", "feature"}), Property::kType, "  bug ", "bug", ""},
      {"type not defined", with_types({"feature", "bug"}), Property::kType, "epic", "",
       type_refusal("\"epic\"", "It defines bug, feature.")},
      {"no type values", with_types({}), Property::kType, "bug", "",
       type_refusal("\"bug\"", "It defines no type values yet.")},
      {"type quoted with escapes", with_types({}), Property::kType, "a\"b", "",
       type_refusal("\"a\\\"b\"", "It defines no type values yet.")},
  };
  for (const auto& c : cases) {
    // Names the row in a failure, since all rows share the same assertions.
    SCOPED_TRACE(c.name);
    error::Checked<std::string> got = c.config.accept(c.property, c.value);
    if (c.refusal.empty()) {
      // ASSERT rather than EXPECT, because the next line dereferences the result, which holds no
      // value after a refusal. A failure here ends the test, so later rows don't run.
      ASSERT_TRUE(got.ok()) << got.diagnostic();
      EXPECT_EQ(*got, c.stored);
    } else {
      EXPECT_THAT(got, HasDiagnostic(ErrorCode::kParseFailed, c.refusal, std::nullopt));
    }
  }
}

TEST(AcceptNew, JudgesPresentValuesInPropertyOrder) {
  // With everything off, a ticket without values still passes; the single due date below is what
  // brings the refusal.
  PropertiesConfig off;
  EXPECT_TRUE(off.accept_new(TicketProperties{}).ok());

  EXPECT_THAT(off.accept_new(TicketProperties{.due = "2026-09-28"}),
              HasDiagnostic(ErrorCode::kParseFailed, disabled_message("due"), std::nullopt));

  // type comes before estimate, whatever else is wrong.
  PropertiesConfig config = with_types({"bug"});
  // Both type and estimate are bad here, as "huge" is on no scale, yet only the type is reported.
  EXPECT_THAT(config.accept_new(TicketProperties{.type = "epic", .due = "2026-09-28", .estimate = "huge"}),
              HasDiagnostic(ErrorCode::kParseFailed, type_refusal("\"epic\"", "It defines bug."), std::nullopt));

  // The t-shirt scale is empty, but the estimate is absent and so never judged.
  EXPECT_TRUE(config.accept_new(TicketProperties{.type = "bug", .due = "2026-09-28", .start = "2026-09-01"}).ok());
}

// Separates the three states of a change: untouched passes even when the property is off, removal
// needs only the switch, and setting goes through accept in full.
TEST(AcceptEdit, ClearingNeedsThePropertyOnSettingIsJudged) {
  struct Case {
    std::string name;
    PropertiesConfig config;
    TicketEdit edit;
    std::string refusal;  // empty: accepted
  };
  // Despite the name, due and start stay on as well; only estimate is switched off.
  PropertiesConfig only_type = with_types({"bug"});
  only_type.estimate.enabled = false;
  // The removal on tshirt({}) passes although that scale would refuse any value set. In the "type
  // first" row both changes are refusable, and the type's message must win.
  const Case cases[] = {
      {"nothing asked", PropertiesConfig{}, TicketEdit{}, ""},
      {"clearing an off property", PropertiesConfig{}, TicketEdit{.estimate = ClearableText::removal()},
       disabled_message("estimate")},
      {"clearing an on property is not judged further", tshirt({}), TicketEdit{.estimate = ClearableText::removal()},
       ""},
      {"setting an off property", only_type, TicketEdit{.estimate = ClearableText::set("m")},
       disabled_message("estimate")},
      {"setting is judged like accept", only_type, TicketEdit{.type = ClearableText::set("epic")},
       type_refusal("\"epic\"", "It defines bug.")},
      {"type first", only_type, TicketEdit{.type = ClearableText::set("epic"), .estimate = ClearableText::removal()},
       type_refusal("\"epic\"", "It defines bug.")},
      {"due before start", all_on(), TicketEdit{.due = ClearableText::set("x"), .start = ClearableText::set("y")},
       "due is a date of the form YYYY-MM-DD, such as 2026-09-28; found \"x\""},
      {"all accepted", only_type,
       TicketEdit{.type = ClearableText::set("bug"), .due = ClearableText(), .start = ClearableText()}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = c.config.accept_edit(c.edit);
    if (c.refusal.empty()) {
      EXPECT_TRUE(got.ok()) << got.diagnostic();
    } else {
      EXPECT_THAT(got, HasDiagnostic(ErrorCode::kParseFailed, c.refusal, std::nullopt));
    }
  }
}

// The wording depends on the vocabulary alone, so the default config, with everything off, serves
// for most lines.
TEST(PropertyRule, WordsTheAcceptsColumn) {
  PropertiesConfig none;
  EXPECT_EQ(property_rule(Property::kType, none), "this project defines no type values yet");
  EXPECT_EQ(property_rule(Property::kType, with_types({"feature", "bug"})), "one of bug, feature");
  // Whether or not the property is on.
  EXPECT_EQ(property_rule(Property::kDue, none), "a date, `YYYY-MM-DD`");
  EXPECT_EQ(property_rule(Property::kDue, all_on()), "a date, `YYYY-MM-DD`");
  EXPECT_EQ(property_rule(Property::kStart, none), "a date, `YYYY-MM-DD`");
  // Also pins t-shirt as the default system, which the tshirt builder depends on.
  EXPECT_EQ(property_rule(Property::kEstimate, none), "this project's t-shirt scale, which defines no values yet");
  EXPECT_EQ(property_rule(Property::kEstimate, tshirt({"s", "m"})), "one of s, m");
  EXPECT_EQ(property_rule(Property::kEstimate, with_system(EstimateSystem::kFibonacci)), kFibVocabulary);
  EXPECT_EQ(property_rule(Property::kEstimate, with_system(EstimateSystem::kDuration)), kDurationVocabulary);
}

}  // namespace
}  // namespace tarnwick::core::project
