/*
 * Sends project commands through the application's own entry point with hand-written JSON bodies,
 * then checks the reply, the files on disk and whether the project's engine still runs. Each test
 * works on projects in a temporary folder supplied by the fixture's base. A reply is read as
 * resolved, rejected with a JSON error, or rejected with plain text when the arguments themselves
 * cannot be read. Several tests depend on the order of their steps, since an engine runs only
 * after the project was opened and a successful settings change stops it.
 */
#include "lib/project_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/storage/project_store.h"
#include "lib/lib_test_support.h"
#include "support/random.h"
#include "testing/temp_dir.h"

namespace tarnwick::lib {
namespace {

namespace fs = std::filesystem;
using support::Json;
using tarnwick::testing::read_file;
using tarnwick::testing::write_file;
using test_support::invoke;
using test_support::Reply;

// Builds request bodies as raw text, so that a test can also send malformed or unusual members.
class ProjectCommandsTest : public test_support::WorkspaceTest {
 protected:
  // Adds the quotes without escaping, so the text must hold no quote, backslash or control
  // character.
  std::string quoted(const std::string& text) { return "\"" + text + "\""; }
  // `members` is raw JSON without braces or a leading comma: with_id("p1", "\"name\":\"X\"") gives
  // {"projectId":"p1","name":"X"}, and an empty `members` leaves just the id.
  std::string with_id(const std::string& id, const std::string& members = "") {
    return "{\"projectId\":" + quoted(id) + (members.empty() ? "" : "," + members) + "}";
  }
  fs::path project_file(const std::string& name) { return temp_ / name / ".tarnwick" / "tarnwick.yaml"; }
  // Opens the project so that its engine runs.
  void open(const std::string& id) {
    // A failed ASSERT leaves this helper but not the test that called it, so a test that depends
    // on the engine checks for it again.
    ASSERT_EQ(invoke(app_, "open_project", with_id(id)).reply().kind, Reply::kResolved);
  }
};

TEST_F(ProjectCommandsTest, CreateProjectReadsItsRequestStrictly) {
  fs::create_directories(temp_ / "Fresh");
  fs::create_directories(temp_ / "Listed");
  fs::create_directories(temp_ / "Extra");
  const std::string root = (temp_ / "Fresh").string();

  // The request as an object, its fields given by name.
  const Json created = resolved(
      invoke(app_, "create_project",
             "{\"request\":{\"rootPath\":" + quoted(root) + ",\"name\":\"Fresh\",\"key\":\"FR\",\"theme\":\"clay\"}}"));
  EXPECT_EQ(created["name"], "Fresh");
  EXPECT_EQ(created["key"], "FR");
  EXPECT_EQ(created["theme"], "clay");
  EXPECT_TRUE(core::storage::holds_project(root));

  // The same request as an array: the values are taken by position, as rootPath, name, key, theme.
  const Json listed =
      resolved(invoke(app_, "create_project",
                      "{\"request\":[" + quoted((temp_ / "Listed").string()) + ",\"Listed\",\"LI\",\"indigo\"]}"));
  EXPECT_EQ(listed["name"], "Listed");

  struct Case {
    std::string request;
    // The part of the message after the fixed prefix that names the argument and the command.
    std::string reason;
  };
  const std::string extra = quoted((temp_ / "Extra").string());
  // One case each for an unknown field, a missing field, a wrong type and one element too many.
  // All of them name the Extra folder, so a single look at it afterwards shows whether one slipped
  // through.
  const Case refused[] = {
      {"{\"rootPath\":" + extra + ",\"name\":\"X\",\"key\":\"XX\",\"theme\":\"clay\",\"color\":\"red\"}",
       "unknown field `color`, expected one of `rootPath`, `name`, `key`, `theme`"},
      {"{\"rootPath\":" + extra + ",\"name\":\"X\",\"key\":\"XX\"}", "missing field `theme`"},
      {"{\"rootPath\":" + extra + ",\"name\":\"X\",\"key\":7,\"theme\":\"clay\"}",
       "invalid type: integer `7`, expected a string"},
      {"[" + extra + ",\"X\",\"XX\",\"clay\",\"more\"]", "invalid length 5, expected fewer elements in array"},
  };
  for (const Case& c : refused) {
    const Reply reply = invoke(app_, "create_project", "{\"request\":" + c.request + "}").reply();
    // Arguments that cannot be read are rejected with plain text; a command that ran and failed
    // answers a JSON error instead.
    EXPECT_EQ(reply.kind, Reply::kRejectedText) << c.request;
    EXPECT_EQ(reply.body, "invalid args `request` for command `create_project`: " + c.reason) << c.request;
  }
  EXPECT_FALSE(core::storage::holds_project(temp_ / "Extra")) << "nothing was created";
  // Two projects: Fresh from the object and Listed from the array.
  EXPECT_EQ(resolved(invoke(app_, "list_projects")).size(), 2u);
}

TEST_F(ProjectCommandsTest, LabelsAndTypeValuesGivenNoColourAreSlate) {
  const std::string id = create_project("Alpha");
  const Json plain = resolved(invoke(app_, "add_project_label", with_id(id, R"("slug":"bug","name":"Bug")")));
  EXPECT_EQ(plain["labels"]["bug"]["color"], "slate");
  // An explicit null counts as no colour, just like a missing member.
  const Json null_color =
      resolved(invoke(app_, "add_project_label", with_id(id, R"("slug":"ux","name":"UX","color":null)")));
  EXPECT_EQ(null_color["labels"]["ux"]["color"], "slate");
  const Json given =
      resolved(invoke(app_, "add_project_label", with_id(id, R"("slug":"ops","name":"Ops","color":"plum")")));
  EXPECT_EQ(given["labels"]["ops"]["color"], "plum");
  const Json type = resolved(invoke(app_, "add_project_type_value", with_id(id, R"("slug":"spike","name":"Spike")")));
  EXPECT_EQ(type["properties"]["type"]["values"]["spike"]["color"], "slate");
  // The default is written to the project file as well, not just filled in for the answer.
  EXPECT_THAT(read_file(project_file("Alpha")), ::testing::HasSubstr("slate"));
}

TEST_F(ProjectCommandsTest, APropertyOrEstimateSystemOutsideItsWordsIsRefusedBeforeAnythingIsTouched) {
  const std::string id = create_project("Alpha");
  // Both the time and the contents are kept, because rewriting the same bytes would show in the
  // time alone.
  const fs::file_time_type written = fs::last_write_time(project_file("Alpha"));
  const std::string contents = read_file(project_file("Alpha"));

  struct Case {
    std::string command;
    std::string members;
    std::string message;
  };
  // The second case sends a quote and a newline inside the word. They are decoded from the JSON
  // and then escaped again by the debug quoting, so the message shows du\"e\n between its quotes.
  const Case cases[] = {
      {"set_project_property_enabled", R"("property":"Due","enabled":true)",
       R"(A property is one of type, due, start, estimate; found "Due")"},
      {"set_project_property_enabled", R"("property":"du\"e\n","enabled":true)",
       R"(A property is one of type, due, start, estimate; found "du\"e\n")"},
      {"set_project_estimate_system", R"("system":"weeks")",
       R"(An estimate system is one of tshirt, fibonacci, duration; found "weeks")"},
      {"set_project_estimate_system", R"("system":"Fibonacci")",
       R"(An estimate system is one of tshirt, fibonacci, duration; found "Fibonacci")"},
  };
  for (const Case& c : cases) {
    const Json error = rejected(invoke(app_, c.command, with_id(id, c.members)));
    // The whole error is compared, so an extra or missing member fails too. dump() quotes and
    // escapes the expected message for the JSON around it.
    EXPECT_EQ(error,
              Json::parse(R"({"code":"parse_failed","recoverable":true,"message":)" + Json(c.message).dump() + "}"))
        << c.members;
  }
  // The check comes first: an unknown project is not looked up.
  EXPECT_EQ(rejected(invoke(app_, "set_project_estimate_system", with_id("ghost", R"("system":"weeks")")))["code"],
            "parse_failed");
  EXPECT_EQ(fs::last_write_time(project_file("Alpha")), written);
  EXPECT_EQ(read_file(project_file("Alpha")), contents);
}

// Runs the commands one after another on the same project, opening it before each so that there is
// an engine to drop or keep.
TEST_F(ProjectCommandsTest, ASuccessfulSettingsChangeDropsTheRunningEngineAndAnythingElseKeepsIt) {
  const std::string id = create_project("Alpha");
  create_project("Beta");
  const std::string root = (temp_ / "Alpha").string();
  struct Case {
    std::string command;
    std::string members;
    // Whether the engine must be gone after the command.
    bool dropped;
    // Whether the command resolves; the cases that are expected to be refused set it to false.
    bool succeeds = true;
  };
  // The order matters, as later cases build on earlier ones: the label "bug" is added, refused as
  // a duplicate, renamed and then removed. Starring and moving succeed yet keep the engine.
  // Relocating Alpha to the folder it is already in succeeds and drops the engine, while
  // relocating it to Beta's folder is refused and keeps it.
  const Case cases[] = {
      {"set_project_starred", R"("starred":true)", false},
      {"move_project_after", "", false},
      {"update_project_theme", R"("theme":"clay")", true},
      {"update_project_name", R"("name":"Renamed")", true},
      {"update_project_name", R"("name":"")", false, false},
      {"add_project_label", R"("slug":"bug","name":"Bug")", true},
      {"add_project_label", R"("slug":"bug","name":"Bug again")", false, false},
      {"update_project_label", R"("slug":"bug","name":"Bug fixed")", true},
      // Neither name nor colour still goes to the project document, which
      // refuses an edit that changes nothing.
      {"update_project_label", R"("slug":"bug")", false, false},
      {"update_project_label", R"("slug":"none","name":"None")", false, false},
      {"remove_project_label", R"("slug":"bug")", true},
      {"set_project_property_enabled", R"("property":"due","enabled":true)", true},
      {"set_project_due_window", R"("attentionDays":3)", true},
      {"set_project_estimate_system", R"("system":"fibonacci")", true},
      {"set_project_estimate_conversion", R"("hoursPerDay":6,"daysPerWeek":4.5)", true},
      {"set_project_estimate_scale", R"("values":["s","m","l"])", true},
      {"add_project_type_value", R"("slug":"spike","name":"Spike")", true},
      {"update_project_type_value", R"("slug":"spike","color":"plum")", true},
      {"remove_project_type_value", R"("slug":"spike")", true},
      {"relocate_project", "\"rootPath\":" + quoted(root), true},
      {"relocate_project", "\"rootPath\":" + quoted((temp_ / "Beta").string()), false, false},
  };
  for (const Case& c : cases) {
    open(id);
    auto before = state_->running_engine(id);
    ASSERT_NE(before, nullptr);
    // Let go before the command runs, so that the test itself does not keep the engine alive.
    before.reset();
    const Reply reply = invoke(app_, c.command, with_id(id, c.members)).reply();
    EXPECT_EQ(reply.kind, c.succeeds ? Reply::kResolved : Reply::kRejectedJson) << c.command << " " << reply.body;
    // Compares both ways: an engine that survives a change and one that is dropped without need
    // each fail.
    EXPECT_EQ(state_->running_engine(id) == nullptr, c.dropped) << c.command << " " << c.members;
  }
  // The accepted changes have added up in the entry, and the refused empty name has not replaced
  // "Renamed".
  const Json entry = resolved(invoke(app_, "list_projects"))[0];
  EXPECT_EQ(entry["name"], "Renamed");
  EXPECT_EQ(entry["theme"], "clay");
  EXPECT_EQ(entry["starred"], true);
  EXPECT_EQ(entry["properties"]["due"]["attentionDays"], 3);
  EXPECT_EQ(entry["properties"]["estimate"]["system"], "fibonacci");
}

TEST_F(ProjectCommandsTest, AReopenedProjectCountsItsEventsAfresh) {
  const std::string id = create_project("Alpha");
  open(id);
  resolved(invoke(app_, "rebuild_index", with_id(id, R"("reason":"manual")")));
  // The count is read after the event has arrived; reading it sooner could still find 0.
  ASSERT_TRUE(app_.wait_for_payload("\"indexRebuilt\""));
  // Opening a project whose engine already runs keeps that engine and its count: one event so far,
  // so 1.
  EXPECT_EQ(resolved(invoke(app_, "open_project", with_id(id)))["sequence"], 1);

  resolved(invoke(app_, "update_project_name", with_id(id, R"("name":"Renamed")")));
  const Json snapshot = resolved(invoke(app_, "open_project", with_id(id)));
  // The rename dropped the engine, so this open started a new one that has sent nothing yet.
  EXPECT_EQ(snapshot["sequence"], 0);
  EXPECT_EQ(snapshot["project"]["name"], "Renamed");
}

// The folder of an open project is moved away in a shell. The engine that
// still runs writes nothing through the old path, and going back to the
// project finds it missing, as a start would, instead of showing its old
// rows: its engine stops, and nothing is ever made at the old path.
TEST_F(ProjectCommandsTest, AProjectMovedWhileItsEngineRunsIsFoundMissingAndNothingIsWrittenAtItsOldPath) {
  const std::string id = create_project("Alpha");
  open(id);
  // The title is pasted into the JSON unescaped, so titles here stay plain text.
  const auto create = [&](const std::string& title) {
    return invoke(app_, "create_ticket",
                  R"({"request":{"projectId":")" + id + R"(","title":")" + title + R"(","labels":[]}})");
  };
  resolved(create("Before the move"));
  // Renamed on disk without telling the application, so the registry and the engine still hold the
  // old path.
  fs::rename(temp_ / "Alpha", temp_ / "Alpha-moved");

  const Json refused = rejected(create("While its engine runs"));
  EXPECT_EQ(refused["code"], "project_unavailable");
  EXPECT_FALSE(fs::exists(temp_ / "Alpha"));

  // Opening again is what notices the loss: the command is refused, the engine stops, and the page
  // is told by an event.
  const Json missing = rejected(invoke(app_, "open_project", with_id(id)));
  EXPECT_EQ(missing["code"], "project_unavailable");
  EXPECT_EQ(missing["message"], "The selected project folder is no longer available");
  EXPECT_EQ(state_->running_engine(id), nullptr);
  EXPECT_TRUE(app_.wait_for_payload("\"projectUnavailable\""));

  // Without an engine, a write starts none on a folder that is not there.
  EXPECT_EQ(rejected(create("After going back"))["code"], "io");
  EXPECT_EQ(rejected(invoke(app_, "open_project", with_id(id)))["code"], "io");
  EXPECT_FALSE(fs::exists(temp_ / "Alpha"));
  // Counts what the moved folder holds. The one entry is the ticket made before the move, so
  // neither refused ticket ended up there.
  size_t tickets = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(temp_ / "Alpha-moved" / ".tarnwick" / "tickets")) {
    ++tickets;
  }
  EXPECT_EQ(tickets, 1u);
}

TEST_F(ProjectCommandsTest, ARemovedProjectIsForgottenAndItsFolderLeftAsItWas) {
  const std::string id = create_project("Alpha");
  open(id);
  // A file the program did not make, which removal must leave in place as well.
  write_file(temp_ / "Alpha" / "notes.txt", "mine");
  std::vector<std::string> before;
  for (const auto& entry : fs::recursive_directory_iterator(temp_ / "Alpha")) {
    // A file is recorded as its path and a hash of its contents, a folder by its path alone, so
    // added, deleted and edited files all show.
    before.push_back(entry.path().string() +
                     (entry.is_regular_file() ? support::sha256_hex(read_file(entry.path())) : ""));
  }

  // Success answers null, as there is no entry left to return.
  EXPECT_EQ(resolved(invoke(app_, "remove_project", with_id(id))), nullptr);
  EXPECT_EQ(state_->running_engine(id), nullptr);
  EXPECT_EQ(resolved(invoke(app_, "list_projects")), Json::array());
  std::vector<std::string> after;
  for (const auto& entry : fs::recursive_directory_iterator(temp_ / "Alpha")) {
    after.push_back(entry.path().string() +
                    (entry.is_regular_file() ? support::sha256_hex(read_file(entry.path())) : ""));
  }
  EXPECT_EQ(after, before);

  const Json error = rejected(invoke(app_, "open_project", with_id(id)));
  EXPECT_EQ(error["code"], "invalid_project");
  EXPECT_EQ(error["message"], "Unknown project id: " + id);
  // Removing is not repeatable: the second attempt meets an unknown id and is refused.
  EXPECT_EQ(rejected(invoke(app_, "remove_project", with_id(id)))["code"], "invalid_project");
}

TEST_F(ProjectCommandsTest, RegisterAndReorderProjects) {
  const std::string a = create_project("Alpha");
  fs::create_directories(temp_ / "Outside");
  // Made directly on disk, so the project exists without the registry knowing it.
  ASSERT_TRUE(
      core::storage::initialize_project(temp_ / "Outside", "Outside", "OU", "slate", "2025-03-01T09:30:00Z").ok());

  const Json registered =
      resolved(invoke(app_, "register_project", "{\"rootPath\":" + quoted((temp_ / "Outside").string()) + "}"));
  EXPECT_EQ(registered["name"], "Outside");
  const std::string b = registered["id"];

  // Alpha is placed after Outside, so Outside is at index 0 and Alpha at 1.
  const Json order = resolved(invoke(app_, "move_project_after", with_id(a, "\"afterProjectId\":" + quoted(b))));
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0]["id"], b);
  EXPECT_EQ(order[1]["id"], a);

  // The registry's refusals come back as they are, and change nothing.
  EXPECT_EQ(invoke(app_, "move_project_after", with_id(a, "\"afterProjectId\":" + quoted(a))).reply().kind,
            Reply::kRejectedJson);
  EXPECT_EQ(
      invoke(app_, "register_project", "{\"rootPath\":" + quoted((temp_ / "nowhere").string()) + "}").reply().kind,
      Reply::kRejectedJson);
  EXPECT_EQ(resolved(invoke(app_, "list_projects")), order);
}

TEST_F(ProjectCommandsTest, FolderHoldsProjectOnlyForAFolderWithAProjectFile) {
  create_project("Alpha");
  write_file(temp_ / "plain.txt", "x");
  fs::create_directories(temp_ / "empty");
  struct Case {
    fs::path path;
    bool holds;
  };
  // A missing path, a plain file and an empty folder all answer false; none of them is an error,
  // as resolved() expects a successful reply.
  const Case cases[] = {
      {temp_ / "Alpha", true}, {temp_ / "missing", false}, {temp_ / "plain.txt", false}, {temp_ / "empty", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(resolved(invoke(app_, "folder_holds_project", "{\"rootPath\":" + quoted(c.path.string()) + "}")), c.holds)
        << c.path;
  }
}

}  // namespace
}  // namespace tarnwick::lib
