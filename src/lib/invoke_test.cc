/*
 * Drives calls through the invoke handler and checks the way each is answered: plain text for
 * arguments that cannot be read, a JSON error object for a failed body or a missing handle, a JSON
 * value for success, and no answer for an unknown name. The InvokeTest cases run the desktop's own
 * command table on a real application state in a temporary folder. ExecutionClassTest passes a
 * small table of its own, so that it can hold a body back, make it throw and record the threads it
 * ran on.
 */
#include "lib/invoke.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/lib_test_support.h"
#include "support/random.h"
#include "testing/recording_application.h"
#include "testing/temp_dir.h"

namespace tarnwick::lib {
namespace {

using tarnwick::testing::read_file;
using test_support::Call;
using test_support::invoke;
using test_support::make_request;
using test_support::Reply;

class InvokeTest : public test_support::WorkspaceTest {};

// Arguments are read before a handle is taken or a body run, so a refusal must leave no trace. The
// table of cases fixes the exact wording, and the checks after the loop look at the registry file,
// the engines and the preferences.
TEST_F(InvokeTest, RefusesArgumentsItCannotReadWithThePlainTextAndChangesNothing) {
  const std::string id = create_project("Alpha");
  const std::string registry_before = support::sha256_hex(read_file(registry_file()));
  // The id with its JSON quotes, ready to be spliced into the bodies below.
  const std::string id_json = "\"" + id + "\"";

  struct Case {
    std::string command;
    std::string body;
    // Marks the body as a bytes payload. The case that sets it carries well-formed JSON with good
    // arguments and is refused all the same, since keys are not looked up in bytes.
    bool raw_bytes;
    std::string text;
  };
  // Where two arguments are bad, the refusal names one: with projectId missing and starred a
  // string, it is projectId. The u32 cases cover both ends and the number's form: -1 is below the
  // range, 4294967296 is 2^32 and so one past the largest value, and 5.0 is refused although it is
  // whole, because it is written as floating point.
  const Case cases[] = {
      {"open_project", "{}", false,
       "invalid args `projectId` for command `open_project`: command open_project missing required key projectId"},
      {"open_project", "[\"" + id + "\"]", false,
       "invalid args `projectId` for command `open_project`: command open_project missing required key projectId"},
      {"set_project_starred", "{\"projectId\":" + id_json + ",\"starred\":\"true\"}", false,
       "invalid args `starred` for command `set_project_starred`: invalid type: string \"true\", expected a boolean"},
      {"set_project_starred", "{\"starred\":\"true\"}", false,
       "invalid args `projectId` for command `set_project_starred`: command set_project_starred missing required key "
       "projectId"},
      {"set_project_starred", "{\"projectId\":" + id_json + ",\"starred\":true}", true,
       "invalid args `projectId` for command `set_project_starred`: command set_project_starred expected a value for "
       "key projectId but the IPC call used a bytes payload"},
      {"set_project_due_window", "{\"projectId\":" + id_json + ",\"attentionDays\":-1}", false,
       "invalid args `attentionDays` for command `set_project_due_window`: invalid value: integer `-1`, expected u32"},
      {"set_project_due_window", "{\"projectId\":" + id_json + ",\"attentionDays\":2.5}", false,
       "invalid args `attentionDays` for command `set_project_due_window`: invalid type: floating point `2.5`, "
       "expected u32"},
      {"set_project_due_window", "{\"projectId\":" + id_json + ",\"attentionDays\":5.0}", false,
       "invalid args `attentionDays` for command `set_project_due_window`: invalid type: floating point `5.0`, "
       "expected u32"},
      {"set_project_due_window", "{\"projectId\":" + id_json + ",\"attentionDays\":4294967296}", false,
       "invalid args `attentionDays` for command `set_project_due_window`: invalid value: integer `4294967296`, "
       "expected u32"},
      {"rebuild_index", "{\"projectId\":" + id_json + ",\"reason\":\"later\"}", false,
       "invalid args `reason` for command `rebuild_index`: unknown variant `later`, expected one of `manual`, "
       "`resume`, `overflow`, `recovered`"},
      {"write_preferences", "{\"document\":[]}", false,
       "invalid args `document` for command `write_preferences`: invalid type: sequence, expected a map"},
      {"update_project_label", "{\"projectId\":" + id_json + ",\"slug\":\"bug\",\"name\":7}", false,
       "invalid args `name` for command `update_project_label`: invalid type: integer `7`, expected a string"},
      {"set_project_starred", "{\"projectId\":", false,
       "invalid args for command `set_project_starred`: the body is not JSON: parse error at line 1, column 14: "
       "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
      {"stream_probe", "{\"onEvent\":{\"__channel\":9}}", false,
       "invalid args `onEvent` for command `stream_probe`: invalid value: channel `9`, expected a channel of the "
       "calling view"},
  };
  for (const Case& c : cases) {
    Call call = invoke(app_, make_request(c.command, c.body, c.raw_bytes));
    // A refused call still counts as handled: dispatch found the command, so the shell must not
    // answer it a second time.
    EXPECT_TRUE(call.handled) << c.command;
    const Reply reply = call.reply();
    EXPECT_EQ(reply.kind, Reply::kRejectedText) << c.command << " " << c.body;
    EXPECT_EQ(reply.body, c.text) << c.command << " " << c.body;
  }

  EXPECT_EQ(support::sha256_hex(read_file(registry_file())), registry_before);
  // create_project goes through the registry and opens nothing, so an engine running here would
  // have been started by one of the refused calls.
  EXPECT_EQ(state_->running_engine(id), nullptr) << "no refused call starts an engine";
  EXPECT_EQ(state_->preferences().read(), support::Json::object());
}

TEST_F(InvokeTest, ANameIsMatchedWholeAndCaseSensitivelyAndAnUnknownOneIsLeftUnanswered) {
  for (const std::string name : {"List_projects", "list_projects ", "list", "", "searchTickets", "zoom"}) {
    Call call = invoke(app_, name);
    EXPECT_FALSE(call.handled) << name;
    // dispatch returns before it touches the responder, so the count of answers stays at zero and
    // the shell is free to answer.
    EXPECT_EQ(call.reply().answers, 0) << name;
  }
}

TEST_F(InvokeTest, ACommandWithoutJsonArgumentsRunsOnRawBytesAndOnAnyBody) {
  create_project("Alpha");
  // The length 8 is given because the first byte is NUL; without it the string would end there and
  // be empty.
  for (const auto& [body, raw] : std::vector<std::pair<std::string, bool>>{
           {std::string("\x00\xff bytes", 8), true}, {"", false}, {"[1,2]", false}, {"{\"ignored\":true}", false}}) {
    Call call = invoke(app_, make_request("list_projects", body, raw));
    ASSERT_TRUE(call.handled);
    const support::Json answer = resolved(call);
    ASSERT_TRUE(answer.is_array()) << body;
    EXPECT_EQ(answer.size(), 1u);
  }
}

TEST_F(InvokeTest, AnAbsentAndANullOptionalArgumentAreTheSame) {
  const std::string a = create_project("Alpha");
  const std::string b = create_project("Beta");
  for (const std::string& body :
       {"{\"projectId\":\"" + b + "\"}", "{\"projectId\":\"" + b + "\",\"afterProjectId\":null}"}) {
    // Puts Alpha first again before each form is tried. Otherwise the second form would find Beta
    // already in front from the first, and would pass even if it moved nothing.
    invoke(app_, "move_project_after", "{\"projectId\":\"" + a + "\"}");
    const support::Json order = resolved(invoke(app_, "move_project_after", body));
    ASSERT_EQ(order.size(), 2u) << body;
    EXPECT_EQ(order[0]["id"], b) << body;
  }
}

TEST_F(InvokeTest, ABodyErrorRejectsWithTheAppErrorObjectInKeyOrder) {
  Call call = invoke(app_, "open_project", "{\"projectId\":\"ghost\"}");
  // Compared as raw text, not parsed, so that the order of the members is checked too. An error
  // without context leaves that member out.
  EXPECT_EQ(call.reply().body,
            R"({"code":"invalid_project","message":"Unknown project id: ghost","recoverable":true})");
  EXPECT_EQ(resolved(invoke(app_, "folder_holds_project", "{\"rootPath\":\"/nowhere\"}")), false);
}

// Uses a bare application with no state registered. The lookup of the handle then yields null, and
// the call is rejected before the body could use it.
TEST(InvokeWithoutState, ACommandWhoseStateIsNotRegisteredRejectsInsteadOfFailing) {
  testing::RecordingApplication app;
  Call call = invoke(app, "list_projects");
  EXPECT_EQ(call.reply().kind, Reply::kRejectedJson);
  EXPECT_THAT(call.reply().body, ::testing::HasSubstr("\"code\":\"internal\""));
}

// A table of its own for the two asynchronous classes.
class ExecutionClassTest : public ::testing::Test {
 protected:
  // The handle mask is 0 in both rows, so no state has to be registered. A task keeps a pointer
  // into this table, which is why table_ is declared before app_ and thus destroyed after it.
  CommandTable table_{{
      {"task",
       {{"value", ArgKind::kText}},
       0,
       ExecClass::kTask,
       [this](const CommandCall& call) -> CommandResult {
         task_thread_ = std::this_thread::get_id();
         // Holds the body until the test releases it. A promise gives out its future once, so this
         // body can run once per test; a second run would throw.
         release_.get_future().wait();
         return support::OrderedJson(call.args.text("value"));
       }},
      {"blocking",
       {{"value", ArgKind::kText}},
       0,
       ExecClass::kBlocking,
       [this](const CommandCall& call) -> CommandResult {
         task_thread_ = std::this_thread::get_id();
         const std::string value = call.args.text("value");
         // off_thread is set for the blocking class alone. It comes back when the work has ended
         // or failed, and the value is captured by copy for use on the worker.
         return call.off_thread([this, value]() -> CommandResult {
           worker_thread_ = std::this_thread::get_id();
           if (value == "throw") throw std::runtime_error("the disk went away");
           return support::OrderedJson(value);
         });
       }},
  }};
  testing::RecordingApplication app_;
  std::promise<void> release_;
  std::thread::id task_thread_;
  std::thread::id worker_thread_;
};

TEST_F(ExecutionClassTest, ATaskAnswersLaterFromAnotherThreadWhileTheDeliveringThreadIsFree) {
  Call call = invoke(app_, make_request("task", "{\"value\":\"done\"}"), table_);
  ASSERT_TRUE(call.handled);
  // Not a race: the body cannot get past release_ before the next line sets it.
  EXPECT_EQ(call.reply().kind, Reply::kNone) << "the handler returned before the body finished";
  release_.set_value();
  const Reply reply = call.box->wait();
  EXPECT_EQ(reply.kind, Reply::kResolved);
  EXPECT_EQ(reply.body, "\"done\"");
  // Reading task_thread_ is sound here because the body wrote it before the answer that wait() has
  // just received.
  EXPECT_NE(task_thread_, std::this_thread::get_id());

  // Its arguments are read on the task as well, and refused from there.
  Call refused = invoke(app_, make_request("task", "{}"), table_);
  // Needs no release, as the missing key is refused before the body starts.
  EXPECT_EQ(refused.box->wait().body,
            "invalid args `value` for command `task`: command task missing required key value");
}

TEST_F(ExecutionClassTest, ABlockingWorkerThatFailsOrIsDroppedRejectsWithTheWorkerText) {
  release_.set_value();
  Call ok = invoke(app_, make_request("blocking", "{\"value\":\"fine\"}"), table_);
  EXPECT_EQ(ok.box->wait().body, "\"fine\"");
  // The body starts on a task and its work runs on a worker of its own.
  EXPECT_NE(task_thread_, std::this_thread::get_id());
  EXPECT_NE(worker_thread_, task_thread_);
  // A default id stands for no thread, so this shows that the worker really ran and recorded
  // itself.
  EXPECT_NE(worker_thread_, std::thread::id());

  Call thrown = invoke(app_, make_request("blocking", "{\"value\":\"throw\"}"), table_);
  // The text and recoverable:true show that the exception was caught on the way back from the
  // worker. Had it reached run_body, the message would begin "The command blocking failed" and
  // recoverable would be false.
  EXPECT_EQ(thrown.box->wait().body,
            R"({"code":"internal","message":"The background worker did not finish: the disk went away",)"
            R"("recoverable":true})");

  // Makes the fake discard the worker's job. It is set last because the calls above need their
  // workers to run.
  app_.threads().drop_jobs = true;
  Call dropped = invoke(app_, make_request("blocking", "{\"value\":\"fine\"}"), table_);
  EXPECT_EQ(dropped.box->wait().body,
            R"({"code":"internal","message":"The background worker did not finish: the worker was dropped before )"
            R"(it ran","recoverable":true})");
  // A dropped job must neither leave the page waiting nor lead to a second answer.
  EXPECT_EQ(dropped.box->get().answers, 1);
}

}  // namespace
}  // namespace tarnwick::lib
