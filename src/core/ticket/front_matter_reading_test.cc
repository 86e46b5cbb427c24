// read_front_matter takes front matter in the plain block shape without a
// StructReader. A comment line sends the same text down the general path
// (the YAML reader and the StructReader) without changing what it means, so
// each text here is read both ways: same fields, or the same fault.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/ticket/front_matter.h"

namespace tarnwick::core::ticket {
namespace {

// Flattens either outcome into one string, so a single comparison covers fields and faults. An
// absent value prints as - and an empty one as [], which keeps the two apart. The error code is
// not compared, and a field added to the struct goes unnoticed until it is added here.
std::string describe(const error::Checked<FrontmatterFields>& read) {
  if (!read.ok()) {
    const Diagnostic& d = read.diagnostic();
    return "fault " + d.message + " @" + (d.line ? std::to_string(*d.line) : std::string("-"));
  }
  const FrontmatterFields& f = *read;
  auto opt = [](const std::optional<std::string>& v) { return v ? "[" + *v + "]" : std::string("-"); };
  std::string out = f.format + "|" + f.id + "|" + f.key + "|" + f.title + "|" + f.status + "|" + f.priority + "|" +
                    opt(f.assignee) + "|" + opt(f.rank) + "|" + opt(f.type) + "|" + opt(f.due) + "|" + opt(f.start) +
                    "|" + opt(f.estimate) + "|" + f.created_at + "|" + f.updated_at + "|" + opt(f.archived_at) +
                    "|labels";
  for (const std::string& label : f.labels) out += ":" + label;
  return out;
}

// The comment goes at the end so that it shifts no line number in a fault. `text` has to end with
// a line feed or be empty, or the comment would land on the last value's line.
void expect_same_front_matter_reading(const std::string& text) {
  EXPECT_EQ(describe(read_front_matter(text)), describe(read_front_matter(text + "# end\n"))) << text;
}

// Holds the eight required keys and ends with a line feed, so a case can append further key lines
// directly.
constexpr std::string_view kRequired =
    "format: tarnwick.ticket/v1\nid: 5d0c\nkey: TW-7\ntitle: A title\nstatus: todo\npriority: p2\n"
    "created_at: 2026-07-20T00:00:00Z\nupdated_at: 2026-07-20T00:00:00Z\n";

TEST(FrontMatterReadingTest, ReadsAsTheGeneralReaderOnWrittenAndFaultyFrontMatter) {
  const std::string base(kRequired);
  // The values sit where the two routes could drift apart: absent forms, quoted against plain
  // spellings, and numbers such as 0012, -0 or one too large for 64 bits. The last text swaps the
  // `format` line for a list.
  const std::vector<std::string> texts = {
      base,
      base + "assignee: sam\nlabels:\n  - ui\n  - auth\nrank: a0\narchived_at: 2026-07-21T00:00:00Z\n",
      base + "assignee:\nrank: ~\nlabels:\narchived_at: null\n",
      base + "type: 5\ndue: 1.50\nstart: true\nestimate: TRUE\n",
      base + "type: ~\ndue:\n  a: b\nstart:\n  - x\nestimate: .inf\n",
      base + "type: 1e3\ndue: 0012\nstart: 99999999999999999999\nestimate: -0\n",
      base + "unknown: 1\nnested:\n  a: b\n",
      base + "type: \"1.50\"\ndue: \"\"\nassignee: \"\"\nrank: \"~\"\nlabels:\n  - \"ui\"\n",
      // Faults.
      base + "assignee:\n  - sam\n",
      base + "rank:\n  a: b\n",
      base + "labels: ui\n",
      base + "labels:\n  - a: b\n",
      base + "archived_at:\n  - x\n",
      "id: 5d0c\n",
      "format:\n  - x\n" + base.substr(base.find('\n') + 1),
  };
  for (const std::string& text : texts) expect_same_front_matter_reading(text);
}

TEST(FrontMatterReadingTest, ReadsAsTheGeneralReaderOnGeneratedFrontMatter) {
  const std::vector<std::string> keys = {"format",   "id",         "key",        "title",       "status", "priority",
                                         "assignee", "labels",     "rank",       "type",        "due",    "start",
                                         "estimate", "created_at", "updated_at", "archived_at", "other"};
  const std::vector<std::string> values = {" \"1.50\"\n", " \"\"\n", " \"~\"\n",  "\n  - \"a\"\n", " x\n",
                                           " ~\n",        "\n",      " 12\n",     " 1.5\n",        " false\n",
                                           " .nan\n",     " a:b\n",  "\n  - a\n", "\n  - b: c\n",  "\n  k: v\n"};
  // The fixed seed makes each run draw the same texts, so a failure can be repeated.
  std::mt19937 rng(11);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    std::vector<std::string> used;
    // rng() % 12 is 0 to 11, giving 6 to 17 draws from 17 keys. Repeated draws are skipped, so a
    // text can lack required keys and then has to fault alike on both routes.
    const int count = 6 + static_cast<int>(rng() % 12);
    for (int i = 0; i < count; ++i) {
      const std::string& key = keys[rng() % keys.size()];
      if (std::find(used.begin(), used.end(), key) != used.end()) continue;
      used.push_back(key);
      // Each value brings its own leading space or line feed and its final line feed, so `labels`
      // with the list value becomes a complete two-line block.
      text += key + ":" + values[rng() % values.size()];
    }
    expect_same_front_matter_reading(text);
    // Stops at the first round that differs, so the log shows one text instead of up to 2000.
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace tarnwick::core::ticket
