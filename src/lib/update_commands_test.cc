/*
 * Drives the update, star-count and command line commands through the application's own dispatch,
 * with scripted fakes in place of the network, the clock, the page and the administrator prompt. A
 * test registers the shared state first, then invokes a command by name with a JSON body and looks
 * at the kind and body of the reply. Call counters on the fakes show whether a command got as far
 * as the source behind it. The last test leaves one command waiting on its worker while others are
 * answered.
 */
#include "lib/update_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/storage/atomic_write.h"
#include "github/star_count.h"
#include "lib/shell_fakes.h"
#include "platform/tool_link_test_support.h"
#include "shell/state.h"
#include "support/json.h"
#include "testing/recording_application.h"
#include "update/update_path.h"
#include "update/update_test_support.h"

namespace tarnwick::lib {
namespace {

using namespace std::chrono_literals;
using test_support::FakeWebView;
using test_support::make_request;
using test_support::RecordingChannel;
using test_support::Reply;
using update::UpdateFault;
using update::test_support::release;
using update::test_support::ScriptedUpdater;

constexpr char kUpToDate[] =
    R"({"state":"upToDate","currentVersion":"0.4.0","available":null,"downloaded":false,"checked":false})";

// Each test gets a fresh application and update path, so a kept check outcome or a pending release
// does not carry over to the next test.
class UpdateCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Requests name this channel as "__channel":5; a number missing from this map is refused as an
    // argument.
    view_->channels[5] = channel_;
    app_.states().manage(std::make_shared<update::UpdatePath>("0.4.0", clock_, updater_));
  }

  // Sends one call and waits for its answer.
  Reply call(const std::string& command, const std::string& body = "{}") {
    // Waiting on the box serves both kinds of command: those answered during invoke and those
    // answered later from a worker.
    return test_support::invoke(app_, make_request(command, body, /*raw_bytes=*/false, view_)).box->wait();
  }
  // The channel's frames as JSON values.
  std::vector<support::Json> frames() const {
    std::vector<support::Json> out;
    for (const std::string& frame : channel_->frames()) out.push_back(*support::parse_json(frame));
    return out;
  }

  testing::RecordingApplication app_;
  // No test moves this clock, so a second check falls within the same day as the first.
  std::shared_ptr<update::test_support::FakeClock> clock_ =
      std::make_shared<update::test_support::FakeClock>(1'800'000'000'000);
  std::shared_ptr<ScriptedUpdater> updater_ = std::make_shared<ScriptedUpdater>();
  std::shared_ptr<FakeWebView> view_ = std::make_shared<FakeWebView>();
  std::shared_ptr<RecordingChannel> channel_ = std::make_shared<RecordingChannel>();
};

// Comparing parsed values lets an expected text be wrapped over several lines. The text must be
// valid JSON, since the result is dereferenced directly.
support::Json json(const char* text) { return *support::parse_json(text); }

TEST_F(UpdateCommandsTest, ACheckAnswersTheStatusAndForceMustBeABoolean) {
  updater_->script_check(release("0.5.0"));
  Reply checked = call("check_for_update", R"({"force":false})");
  EXPECT_EQ(checked.kind, Reply::kResolved);
  EXPECT_EQ(*support::parse_json(checked.body),
            json(R"({"state":"available","currentVersion":"0.4.0","available":{"version":"0.5.0",
                 "date":"2026-03-01","notes":"Fixes"},"downloaded":false,"checked":true})"));
  // Within the day the kept outcome answers, without a request.
  EXPECT_EQ(call("check_for_update", R"({"force":false})").body, checked.body);
  // One scripted release served both calls: the second answer came from the kept outcome.
  EXPECT_EQ(updater_->check_calls.load(), 1);
  EXPECT_EQ(call("update_status").body, checked.body);

  // A missing `force` is not taken as false, and the number 1 is not taken as true.
  for (const char* body : {R"({})", R"({"force":1})"}) {
    Reply refused = call("check_for_update", body);
    EXPECT_EQ(refused.kind, Reply::kRejectedText) << body;
    EXPECT_THAT(refused.body, ::testing::StartsWith("invalid args `force` for command `check_for_update`: "));
  }
  // Still the one request from before: a refused argument never reaches the updater.
  EXPECT_EQ(updater_->check_calls.load(), 1);
}

TEST_F(UpdateCommandsTest, AFaultOfTheCheckRejectsWithItsReason) {
  updater_->script_check(UpdateFault::kOffline);
  Reply reply = call("check_for_update", R"({"force":true})");
  EXPECT_EQ(reply.kind, Reply::kRejectedJson);
  EXPECT_EQ(json(reply.body.c_str())["context"], json(R"({"reason":"offline"})"));
}

TEST_F(UpdateCommandsTest, ADownloadWithNothingPendingStartsAndFinishesWithAnEmptyVersion) {
  // No check has run, so no release is pending. The command still resolves with the unchanged
  // status, and the page gets a matching pair of frames, both with the empty version.
  Reply reply = call("download_update", R"({"onProgress":{"__channel":5}})");
  EXPECT_EQ(reply.body, kUpToDate);
  EXPECT_EQ(frames(), (std::vector<support::Json>{json(R"({"event":"started","data":{"version":"","total":null}})"),
                                                  json(R"({"event":"finished","data":{"version":""}})")}));
  // The frames above were sent without asking the updater for anything.
  EXPECT_EQ(updater_->download_calls.load(), 0);
}

TEST_F(UpdateCommandsTest, AChunkedDownloadReportsEveryPieceAndFinishes) {
  updater_->script_check(release("0.5.0"));
  ASSERT_EQ(call("check_for_update", R"({"force":true})").kind, Reply::kResolved);
  // Each pair is the bytes received so far and the total, if known. The last piece gives no total
  // although the earlier two gave 3000, and its frame must say null: a total is passed on per
  // piece and not remembered.
  updater_->script_download({{1000, 3000}, {2000, 3000}, {3000, std::nullopt}}, std::monostate());
  Reply reply = call("download_update", R"({"onProgress":{"__channel":5}})");
  EXPECT_EQ(json(reply.body.c_str())["downloaded"], true);
  EXPECT_EQ(frames(), (std::vector<support::Json>{
                          json(R"({"event":"started","data":{"version":"0.5.0","total":null}})"),
                          json(R"({"event":"progress","data":{"received":1000,"total":3000}})"),
                          json(R"({"event":"progress","data":{"received":2000,"total":3000}})"),
                          json(R"({"event":"progress","data":{"received":3000,"total":null}})"),
                          json(R"({"event":"finished","data":{"version":"0.5.0"}})"),
                      }));
}

TEST_F(UpdateCommandsTest, AFailedDownloadSendsNoFinishedAndAClosedChannelStopsNothing) {
  updater_->script_check(release("0.5.0"));
  ASSERT_EQ(call("check_for_update", R"({"force":true})").kind, Reply::kResolved);
  // One piece arrives before the fault, so the page has seen "started" and one "progress" when the
  // command rejects. The rejection, not a frame, tells it that the download failed.
  updater_->script_download({{1000, std::nullopt}}, UpdateFault::kBadSignature);
  Reply failed = call("download_update", R"({"onProgress":{"__channel":5}})");
  EXPECT_EQ(failed.kind, Reply::kRejectedJson);
  EXPECT_EQ(json(failed.body.c_str())["context"], json(R"({"reason":"badSignature"})"));
  EXPECT_EQ(frames(), (std::vector<support::Json>{
                          json(R"({"event":"started","data":{"version":"0.5.0","total":null}})"),
                          json(R"({"event":"progress","data":{"received":1000,"total":null}})"),
                      }));

  // The page closed the channel after the first frame: the download still
  // runs to its end and answers.
  auto closed = std::make_shared<RecordingChannel>();
  // Takes frame 0 and refuses from frame 1 on. Of "started", "progress" and "finished" only the
  // first is recorded, which is why one frame is expected below.
  closed->refuse_from = 1;
  view_->channels[6] = closed;
  // No new check is needed: the release is still pending after the failed download, so it can be
  // tried again.
  updater_->script_download({{1000, 1000}}, std::monostate());
  Reply done = call("download_update", R"({"onProgress":{"__channel":6}})");
  EXPECT_EQ(json(done.body.c_str())["downloaded"], true);
  EXPECT_EQ(closed->frames().size(), 1u);

  // The view has channels 5 and 6 only. The refusal is plain text, as for other bad arguments, and
  // not the JSON of an update fault.
  Reply not_channel = call("download_update", R"({"onProgress":{"__channel":99}})");
  EXPECT_EQ(not_channel.kind, Reply::kRejectedText);
}

TEST_F(UpdateCommandsTest, AnInstallAnswersNullOrItsRefusal) {
  // Nothing downloaded.
  Reply refused = call("install_update");
  EXPECT_EQ(json(refused.body.c_str())["context"], json(R"({"reason":"corruptDownload"})"));

  updater_->script_check(release("0.5.0"));
  ASSERT_EQ(call("check_for_update", R"({"force":true})").kind, Reply::kResolved);
  // No pieces are scripted, only success: the install needs a finished download, not its progress.
  updater_->script_download({}, std::monostate());
  ASSERT_EQ(call("download_update", R"({"onProgress":{"__channel":5}})").kind, Reply::kResolved);
  {
    // Counts as one write in flight for as long as it lives, hence "writesInFlight":"1" in the
    // answer. The block must close before the install that is meant to succeed.
    core::storage::WriteInFlight saving;
    Reply busy = call("install_update");
    EXPECT_EQ(busy.kind, Reply::kRejectedJson);
    EXPECT_EQ(json(busy.body.c_str()),
              json(R"({"code":"conflict","context":{"reason":"writeInFlight","writesInFlight":"1"},
                   "message":"Tarnwick is still saving. The restart will wait for it.","recoverable":true})"));
  }
  // Both refusals, for nothing downloaded and for the open write, came before the updater was
  // asked. The download also outlived the second one, since the next install succeeds without
  // another.
  EXPECT_EQ(updater_->install_calls.load(), 0);
  updater_->script_install(std::monostate());
  EXPECT_EQ(call("install_update").body, "null");
  EXPECT_EQ(updater_->install_calls.load(), 1);
}

// With a null updater, reading the status and checking both resolve with the state "unavailable",
// while download and install, which would have to act, reject with that word as their reason.
TEST(UpdateCommandsWithoutUpdater, TheStatusIsUnavailableAndDownloadAndInstallReject) {
  testing::RecordingApplication app;
  app.states().manage(
      std::make_shared<update::UpdatePath>("0.4.0", std::make_shared<update::test_support::FakeClock>(0), nullptr));
  auto view = std::make_shared<FakeWebView>();
  // The channel is real, so the download below is rejected for the lack of an updater and not for
  // its argument.
  view->channels[1] = std::make_shared<RecordingChannel>();
  auto call = [&](const char* command, const char* body) {
    return test_support::invoke(app, make_request(command, body, false, view)).box->wait();
  };
  const char* unavailable =
      R"({"state":"unavailable","currentVersion":"0.4.0","available":null,"downloaded":false,"checked":false})";
  EXPECT_EQ(call("update_status", "{}").body, unavailable);
  EXPECT_EQ(call("check_for_update", R"({"force":true})").body, unavailable);
  for (Reply reply : {call("download_update", R"({"onProgress":{"__channel":1}})"), call("install_update", "{}")}) {
    EXPECT_EQ(reply.kind, Reply::kRejectedJson);
    EXPECT_EQ(json(reply.body.c_str())["context"], json(R"({"reason":"unavailable"})"));
  }
}

// A star source with a fixed count that records how often it is asked.
class CountingStars final : public github::StarSource {
 public:
  std::optional<uint64_t> stars() override {
    ++calls;
    return 1234;
  }
  // Atomic because the command fetches on a worker while the test reads the number on its own
  // thread.
  std::atomic<int> calls{0};
};

TEST(StarCountCommand, AnswersTheCountOnceADayAndNullBetween) {
  testing::RecordingApplication app;
  auto source = std::make_shared<CountingStars>();
  app.states().manage(std::make_shared<github::StarCount>(source));
  EXPECT_EQ(test_support::invoke(app, "star_count").box->wait().body, "1234");
  // The second call does not repeat 1234: it resolves with null, and the source is not asked
  // again.
  Reply again = test_support::invoke(app, "star_count").box->wait();
  EXPECT_EQ(again.kind, Reply::kResolved);
  EXPECT_EQ(again.body, "null");
  EXPECT_EQ(source->calls.load(), 1);
}

// Holds every script until released; the worker waits meanwhile.
class HeldPrompt final : public privileged::Privileged {
 public:
  // Reports that the worker has arrived, then blocks it until the test lets go, and answers as if
  // the person had cancelled. A promise can be set only once, so one object serves one run.
  std::optional<privileged::PromptError> run(const privileged::Script&) override {
    entered.set_value();
    released.get_future().wait();
    return privileged::PromptError::cancelled();
  }
  std::promise<void> entered;
  std::promise<void> released;
};

TEST(CommandLineCommands, TheMainThreadAnswersWhileTheAdministratorPromptIsOpen) {
  platform::test_support::RunningFromBundle bundle;
  tarnwick::testing::TempDir links;
  testing::RecordingApplication app;
  auto prompt = std::make_shared<HeldPrompt>();
  // A path in the test's own folder, so the default link path is left alone.
  const std::filesystem::path link = links.path() / "bin" / "tarnwick";
  app.states().manage(std::make_shared<CommandLineSettings>(CommandLineSettings{link, prompt}));
  app.states().manage(
      std::make_shared<update::UpdatePath>("0.4.0", std::make_shared<update::test_support::FakeClock>(0), nullptr));

  // The box is not waited on here: the prompt is released further down by this same thread, so
  // waiting now would never end.
  test_support::Call admin = test_support::invoke(app, "install_command_line_as_admin");
  // Makes sure the worker is inside the prompt before the other commands are tried; otherwise they
  // might be answered before it opened.
  ASSERT_EQ(prompt->entered.get_future().wait_for(10s), std::future_status::ready);
  // Synchronous commands are answered on the calling thread at once.
  test_support::Call status = test_support::invoke(app, "update_status");
  // reply() reads what is there without waiting, so a resolved reply means the command was
  // answered before invoke returned.
  EXPECT_EQ(status.reply().kind, Reply::kResolved);
  test_support::Call line = test_support::invoke(app, "command_line_status");
  ASSERT_EQ(line.reply().kind, Reply::kResolved);
  EXPECT_EQ(json(line.reply().body.c_str())["state"], "absent");
  // No answer yet: the two replies above did arrive while the prompt was open.
  EXPECT_EQ(admin.reply().kind, Reply::kNone);

  // Only now can the worker return, so the wait on the next line can end.
  prompt->released.set_value();
  Reply cancelled = admin.box->wait();
  EXPECT_EQ(cancelled.kind, Reply::kRejectedJson);
  EXPECT_EQ(json(cancelled.body.c_str())["code"], "cancelled");

  // With the user's own rights the link is made.
  Reply installed = test_support::invoke(app, "install_command_line").box->wait();
  ASSERT_EQ(installed.kind, Reply::kResolved) << installed.body;
  // The cancelled prompt left nothing behind that blocks a later installation at the same path.
  EXPECT_EQ(json(installed.body.c_str())["state"], "linked");
}

}  // namespace
}  // namespace tarnwick::lib
