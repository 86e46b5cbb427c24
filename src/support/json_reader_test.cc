/*
 * Feeds JSON snippets to the readers and compares the values and the exact refusal wording. Table
 * rows are parsed, read and turned into text, with success shown as "<ok>" by error_text, so a row
 * can state either outcome. The record rules run through read_toggle, which binds a small struct
 * with one field of each presence, while the alias test builds its own field table. The tests
 * share helpers but no state, so their order does not matter.
 */
#include "support/json_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

namespace tarnwick::support {
namespace {

// A snippet that does not parse records a failure but does not stop the test; the caller goes on
// with a null value. The text is streamed so that the bad row can be found.
Json parse(std::string_view text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(Json());
}

// Flattens success and refusal into one string, so a single EXPECT_EQ covers both. The value that
// was read is not looked at.
template <typename T>
std::string error_text(const JsonRead<T>& read) {
  return read.ok() ? std::string("<ok>") : read.error().message();
}

TEST(DescribeJson, NamesTheValueMet) {
  struct Case {
    std::string_view json;
    std::string_view described;
  };
  // The floats sit around the changes of layout: 1e15 is the last power of ten written out in full
  // and 1e16 the first with an exponent, while 0.0001 keeps plain decimals and 1e-7 does not.
  // 18446744073709551615 is the largest uint64_t, which a signed read would get wrong.
  const Case cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"5", "integer `5`"},
      {"-3", "integer `-3`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"1.5", "floating point `1.5`"},
      {"5.0", "floating point `5.0`"},
      {"-0.0", "floating point `-0.0`"},
      {"123.456", "floating point `123.456`"},
      {"1e15", "floating point `1000000000000000.0`"},
      {"1e16", "floating point `1e16`"},
      {"1.5e300", "floating point `1.5e300`"},
      {"0.0001", "floating point `0.0001`"},
      {"1e-7", "floating point `1e-7`"},
      {"2.5e-10", "floating point `2.5e-10`"},
      {R"("Done")", R"(string "Done")"},
      {R"("say \"hi\"\n\t\\")", R"(string "say \"hi\"\n\t\\")"},
      {R"("\u001b")", R"(string "\u{1b}")"},
      {"[1]", "sequence"},
      {"{}", "map"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe_json(parse(c.json)), c.described) << c.json;
}

TEST(ExpectedOneOf, PhrasesOneTwoAndMoreNames) {
  const std::array<std::string_view, 1> one = {"type"};
  const std::array<std::string_view, 2> two = {"itemId", "checked"};
  const std::array<std::string_view, 3> three = {"type", "id", "name"};
  EXPECT_EQ(expected_one_of(one), "`type`");
  EXPECT_EQ(expected_one_of(two), "`itemId` or `checked`");
  EXPECT_EQ(expected_one_of(three), "one of `type`, `id`, `name`");
  // Passing {} picks the overload that takes a list, here an empty one; the call after it picks
  // the overload that says nothing about what was expected.
  EXPECT_EQ(JsonReadError::unknown_field("x", {}).message(), "unknown field `x`, there are no fields");
  EXPECT_EQ(JsonReadError::unknown_field("x").message(), "unknown field `x`");
  EXPECT_EQ(expected_struct_elements("Pair", 1), "struct Pair with 1 element");
  EXPECT_EQ(expected_struct_elements("TicketEdit", 26), "struct TicketEdit with 26 elements");
}

TEST(ValueReaders, RefuseOtherKindsWithTheirExpectedText) {
  struct Case {
    std::string_view json;
    std::string string_read;
    std::string bool_read;
    std::string u64_read;
    std::string u32_read;
    std::string f64_read;
  };
  // The texts in a row follow the struct's order: string, bool, u64, u32, f64. A wrong kind gives
  // "invalid type", an integer out of range "invalid value". So -1 fails both unsigned readers on
  // value and passes as f64, and 4294967296, which is 2^32, fits u64 but is one past the u32
  // maximum.
  const Case cases[] = {
      {R"("true")", "<ok>", R"(invalid type: string "true", expected a boolean)",
       R"(invalid type: string "true", expected u64)", R"(invalid type: string "true", expected u32)",
       R"(invalid type: string "true", expected f64)"},
      {"true", "invalid type: boolean `true`, expected a string", "<ok>", "invalid type: boolean `true`, expected u64",
       "invalid type: boolean `true`, expected u32", "invalid type: boolean `true`, expected f64"},
      {"null", "invalid type: null, expected a string", "invalid type: null, expected a boolean",
       "invalid type: null, expected u64", "invalid type: null, expected u32", "invalid type: null, expected f64"},
      {"5.0", "invalid type: floating point `5.0`, expected a string",
       "invalid type: floating point `5.0`, expected a boolean", "invalid type: floating point `5.0`, expected u64",
       "invalid type: floating point `5.0`, expected u32", "<ok>"},
      {"-1", "invalid type: integer `-1`, expected a string", "invalid type: integer `-1`, expected a boolean",
       "invalid value: integer `-1`, expected u64", "invalid value: integer `-1`, expected u32", "<ok>"},
      {"4294967296", "invalid type: integer `4294967296`, expected a string",
       "invalid type: integer `4294967296`, expected a boolean", "<ok>",
       "invalid value: integer `4294967296`, expected u32", "<ok>"},
      {"[]", "invalid type: sequence, expected a string", "invalid type: sequence, expected a boolean",
       "invalid type: sequence, expected u64", "invalid type: sequence, expected u32",
       "invalid type: sequence, expected f64"},
  };
  for (const Case& c : cases) {
    const Json value = parse(c.json);
    EXPECT_EQ(error_text(read_string(value)), c.string_read) << c.json;
    EXPECT_EQ(error_text(read_bool(value)), c.bool_read) << c.json;
    EXPECT_EQ(error_text(read_u64(value)), c.u64_read) << c.json;
    EXPECT_EQ(error_text(read_u32(value)), c.u32_read) << c.json;
    EXPECT_EQ(error_text(read_f64(value)), c.f64_read) << c.json;
  }
  // The u32 and u16 maxima are themselves accepted and 65536 is refused, which fixes the bound as
  // inclusive.
  EXPECT_EQ(*read_u32(parse("4294967295")), 4294967295u);
  EXPECT_EQ(*read_u16(parse("65535")), 65535u);
  EXPECT_EQ(error_text(read_u16(parse("65536"))), "invalid value: integer `65536`, expected u16");
  EXPECT_EQ(error_text(read_u16(parse("99.0"))), "invalid type: floating point `99.0`, expected u16");
  // The minus sign makes this a signed zero, so it takes the signed branch of read_unsigned, where
  // only values below zero are refused.
  EXPECT_EQ(*read_u64(parse("-0")), 0u);
  EXPECT_EQ(*read_f64(parse("7")), 7.0);
}

TEST(ValueReaders, NullableAndSequence) {
  auto nothing = read_nullable(parse("null"), read_string);
  ASSERT_TRUE(nothing.ok());
  // Two layers are checked: the read succeeded, and what it yielded is an empty optional. Null is
  // a good value here, not a refusal.
  EXPECT_EQ(*nothing, std::nullopt);
  EXPECT_EQ(error_text(read_nullable(parse("3"), read_string)), "invalid type: integer `3`, expected a string");

  auto labels = read_sequence(parse(R"(["a", "b"])"), read_string);
  ASSERT_TRUE(labels.ok());
  EXPECT_THAT(*labels, ::testing::ElementsAre("a", "b"));
  // The first element that does not read is the one named.
  EXPECT_EQ(error_text(read_sequence(parse(R"(["a", 2, true])"), read_string)),
            "invalid type: integer `2`, expected a string");
  EXPECT_EQ(error_text(read_sequence(parse("null"), read_string)), "invalid type: null, expected a sequence");
  EXPECT_EQ(error_text(read_sequence(parse(R"({"a": 1})"), read_string)), "invalid type: map, expected a sequence");
}

TEST(ValueReaders, MapReadsMembersInKeyOrder) {
  auto colours = read_map(parse(R"({"ui": "blue", "bug": "red"})"), read_string);
  ASSERT_TRUE(colours.ok()) << error_text(colours);
  // std::map sorts its own keys, so this would pass whatever order the members were read in. The
  // refusal below is what proves the order, since reading "b" first would name the integer `1`.
  EXPECT_THAT(*colours, ::testing::ElementsAre(::testing::Pair("bug", "red"), ::testing::Pair("ui", "blue")));
  // "a" sorts before "b": its value is the one named.
  EXPECT_EQ(error_text(read_map(parse(R"({"b": 1, "a": true})"), read_string)),
            "invalid type: boolean `true`, expected a string");
  EXPECT_EQ(error_text(read_map(parse("[]"), read_string)), "invalid type: sequence, expected a map");
}

TEST(ReadWord, AcceptsExactWordsAndTheSingleKeyMap) {
  const std::array<std::string_view, 4> words = {"manual", "resume", "overflow", "recovered"};
  struct Case {
    std::string_view json;
    // Set for a row that must read, empty for one that must be refused with the text in refusal.
    std::optional<size_t> index;
    std::string_view refusal;
  };
  // Near misses are refused without trimming or case folding, as a string or as a key. {"manual":
  // 1} names a good word, so its content is what fails; {} and the two-member object fail on size
  // before any word is looked up.
  const Case cases[] = {
      {R"("manual")", 0, ""},
      {R"("recovered")", 3, ""},
      {R"({"overflow": null})", 2, ""},
      {R"("Manual")", std::nullopt,
       "unknown variant `Manual`, expected one of `manual`, `resume`, `overflow`, `recovered`"},
      {R"("resume ")", std::nullopt,
       "unknown variant `resume `, expected one of `manual`, `resume`, `overflow`, `recovered`"},
      {R"({"Manual": null})", std::nullopt,
       "unknown variant `Manual`, expected one of `manual`, `resume`, `overflow`, `recovered`"},
      {R"({"manual": 1})", std::nullopt, "invalid type: integer `1`, expected unit"},
      {R"({})", std::nullopt, "invalid value: map, expected map with a single key"},
      {R"({"manual": null, "resume": null})", std::nullopt, "invalid value: map, expected map with a single key"},
      {"3", std::nullopt, "invalid type: integer `3`, expected string or map"},
      {"null", std::nullopt, "invalid type: null, expected string or map"},
      {R"(["manual"])", std::nullopt, "invalid type: sequence, expected string or map"},
  };
  for (const Case& c : cases) {
    auto read = read_word(parse(c.json), words);
    if (c.index) {
      ASSERT_TRUE(read.ok()) << c.json << ": " << error_text(read);
      EXPECT_EQ(*read, *c.index) << c.json;
    } else {
      EXPECT_EQ(error_text(read), c.refusal) << c.json;
    }
  }
}

// A record of three keys, one of each presence, for the record rules.
struct Toggle {
  std::string item_id;
  // Null and an absent key both leave this empty, so the result cannot tell them apart.
  std::optional<std::string> after;
  bool checked = false;
};

// The fields hold references to the local toggle, so it has to stay alive until read_record
// returns. A refusal may come after some members were stored; returning the error drops the
// half-filled toggle.
JsonRead<Toggle> read_toggle(const Json& value, UnknownKeys unknown = UnknownKeys::kRefuse) {
  Toggle toggle;
  // A field's reader is called with the value alone, while read_nullable also needs an inner
  // reader; the lambda supplies it.
  auto nullable_string = [](const Json& v) { return read_nullable(v, read_string); };
  // The order matters to the tests below: it sets the array positions and the order of names in
  // the "expected one of" text.
  const JsonField fields[] = {
      bind_field("itemId", Presence::kRequired, toggle.item_id, read_string),
      bind_field("after", Presence::kOptional, toggle.after, nullable_string),
      bind_field("checked", Presence::kDefaulted, toggle.checked, read_bool),
  };
  // accepts_array keeps its default of true, which the array cases below rely on.
  auto read = read_record(value, {.name = "Toggle", .unknown_keys = unknown}, fields);
  if (!read.ok()) return std::move(read).error();
  return toggle;
}

TEST(ReadRecord, ReadsObjectsAndArrays) {
  auto full = read_toggle(parse(R"({"checked": true, "after": "ck_1", "itemId": "ck_2"})"));
  ASSERT_TRUE(full.ok()) << error_text(full);
  EXPECT_EQ(full->item_id, "ck_2");
  EXPECT_EQ(full->after, "ck_1");
  EXPECT_TRUE(full->checked);

  auto bare = read_toggle(parse(R"({"itemId": "ck_2", "after": null})"));
  ASSERT_TRUE(bare.ok()) << error_text(bare);
  EXPECT_EQ(bare->after, std::nullopt);
  EXPECT_FALSE(bare->checked);

  // Two elements are enough: the null fills the kOptional slot, which an array may not leave out,
  // and the missing third is kDefaulted.
  auto array = read_toggle(parse(R"(["ck_2", null])"));
  ASSERT_TRUE(array.ok()) << error_text(array);
  EXPECT_EQ(array->item_id, "ck_2");
  EXPECT_FALSE(array->checked);
}

TEST(ReadRecord, ReportsTheFirstFaultInKeyOrder) {
  struct Case {
    std::string_view json;
    std::string_view refusal;
  };
  const Case cases[] = {
      // Unknown keys are refused where they sort: "apple" before "itemId",
      // "zebra" after it, so the wrong itemId is met first.
      {R"({"apple": 1, "itemId": 5})", "unknown field `apple`, expected one of `itemId`, `after`, `checked`"},
      {R"({"zebra": 1, "itemId": 5})", "invalid type: integer `5`, expected a string"},
      // Upper case sorts before lower case: "Checked" is met before "after".
      {R"({"after": 1, "Checked": true})", "unknown field `Checked`, expected one of `itemId`, `after`, `checked`"},
      {R"({"item_id": "ck_1"})", "unknown field `item_id`, expected one of `itemId`, `after`, `checked`"},
      // A missing key is reported only once every present key was accepted.
      {R"({})", "missing field `itemId`"},
      {R"({"after": "ck_1"})", "missing field `itemId`"},
      {R"({"checked": "yes"})", R"(invalid type: string "yes", expected a boolean)"},
      {R"({"itemId": "ck_1", "checked": null})", "invalid type: null, expected a boolean"},
      // Array form: too short before a key without a default, too long, and
      // element faults before length faults.
      {R"([])", "invalid length 0, expected struct Toggle with 3 elements"},
      {R"(["ck_1"])", "invalid length 1, expected struct Toggle with 3 elements"},
      {R"(["ck_1", null, true, 4])", "invalid length 4, expected fewer elements in array"},
      {R"([1, null, true, 4])", "invalid type: integer `1`, expected a string"},
      {R"("ck_1")", R"(invalid type: string "ck_1", expected struct Toggle)"},
      {"null", "invalid type: null, expected struct Toggle"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_text(read_toggle(parse(c.json))), c.refusal) << c.json;
}

TEST(ReadRecord, UnknownKeyPolicies) {
  // "extra" sorts before "itemId", so under kSkip the reader has to carry on past it to reach the
  // required key.
  const Json value = parse(R"({"itemId": "ck_1", "extra": [1]})");
  EXPECT_EQ(error_text(read_toggle(value, UnknownKeys::kRefuseUnlisted)), "unknown field `extra`");
  auto skipped = read_toggle(value, UnknownKeys::kSkip);
  ASSERT_TRUE(skipped.ok()) << error_text(skipped);
  EXPECT_EQ(skipped->item_id, "ck_1");
  // Skipping does not excuse a missing key.
  EXPECT_EQ(error_text(read_toggle(parse(R"({"extra": 1})"), UnknownKeys::kSkip)), "missing field `itemId`");
}

TEST(ReadRecord, AliasesAndDuplicates) {
  uint32_t days = 7;
  JsonField field = bind_field("attentionDays", Presence::kDefaulted, days, read_u32);
  // Aliases must be set before the field is copied into the array below. The copy still writes to
  // the same days, because the bound reader holds a reference to it.
  field.aliases = {"attention_days"};
  const JsonField fields[] = {field};
  const JsonRecordShape shape{.name = "DueConfig", .unknown_keys = UnknownKeys::kSkip, .accepts_array = false};

  ASSERT_TRUE(read_record(parse(R"({"attention_days": 3})"), shape, fields).ok());
  EXPECT_EQ(days, 3u);
  // 'D' sorts before '_', so attentionDays is read first and stores 1 in days before the second
  // name is refused. The text gives the main name even though the alias was the repeat.
  EXPECT_EQ(error_text(read_record(parse(R"({"attentionDays": 1, "attention_days": 2})"), shape, fields)),
            "duplicate field `attentionDays`");
  // With accepts_array false the array is refused by type, and its one element is not read.
  EXPECT_EQ(error_text(read_record(parse("[1]"), shape, fields)), "invalid type: sequence, expected struct DueConfig");
}

}  // namespace
}  // namespace tarnwick::support
