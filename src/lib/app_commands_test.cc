/*
 * Sends commands to the application by name with JSON text, as a page would, and compares the
 * replies, printed lines and hand-offs that result. The fixture supplies the clock, start time,
 * environment and browser hand-off, so a test sets these first, makes the call, and then reads
 * what was recorded. Calls within one test share that state, which lets a later call show what an
 * earlier one stored. The formatting of times is tested without the fixture, and the printing of
 * lines in a child process, since a failure there could end the whole test run.
 */
#include "lib/app_commands.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "lib/lib_test_support.h"
#include "preferences/preferences_store.h"
#include "testing/temp_dir.h"

namespace tarnwick::lib {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::Json;
using tarnwick::testing::read_file;
using test_support::invoke;
using test_support::make_request;
using test_support::Reply;

// Adds a sample probe and the line it must print. The two constants belong together: a change to
// one needs the matching change to the other.
class AppCommandsTest : public test_support::WorkspaceTest {
 protected:
  fs::path preferences_file() { return state_->preferences().path(); }

  // The keys are out of the printed order, "extra" is a key the probe does not know, and one title
  // is not ASCII, so one call covers all three cases.
  static constexpr char kProbe[] =
      R"({"probe":{"viewportHeight":800,"rowTitles":["First","Sécond"],"lastSequence":4,"rowCount":2,)"
      R"("projectId":"p-1","viewportWidth":1280,"extra":true}})";
  // The line has the model's own key order, drops "extra" and keeps the accented letter unescaped.
  static constexpr char kProbeLine[] =
      R"(TARNWICK_LOCAL_DIAGNOSTIC visible_ui_probe={"projectId":"p-1","rowCount":2,"rowTitles":["First","Sécond"],)"
      R"("lastSequence":4,"viewportWidth":1280,"viewportHeight":800})";
};

TEST_F(AppCommandsTest, PreferencesAreStoredAsGivenWithTheirKeysInOrder) {
  EXPECT_EQ(invoke(app_, "read_preferences").reply().body, "{}");
  EXPECT_EQ(resolved(invoke(app_, "write_preferences", R"({"document":{"zoom":110,"b":{"y":1,"x":[2]},"a":null}})")),
            nullptr);
  // Keys are sorted at both levels: zoom, b, a comes back as a, b, zoom, and y, x inside b as x,
  // y. The null member is kept.
  EXPECT_EQ(invoke(app_, "read_preferences").reply().body, R"({"a":null,"b":{"x":[2],"y":1},"zoom":110})");
  const std::string stored = read_file(preferences_file());
  // Comparing positions checks the key order in the file without fixing its spacing or line
  // breaks.
  EXPECT_LT(stored.find("\"a\""), stored.find("\"b\""));
  EXPECT_LT(stored.find("\"x\""), stored.find("\"y\""));

  // All three are valid JSON but not objects, so they are refused as plain text while the
  // arguments are read, before the store is touched.
  for (const std::string document : {"[]", "\"text\"", "null"}) {
    EXPECT_EQ(invoke(app_, "write_preferences", "{\"document\":" + document + "}").reply().kind, Reply::kRejectedText);
  }
  EXPECT_EQ(read_file(preferences_file()), stored);
}

TEST_F(AppCommandsTest, EachProbePrintsItsLineAndTheTimeSinceStartWhenThatIsKnown) {
  EXPECT_EQ(resolved(invoke(app_, "report_visible_ui", kProbe)), nullptr);
  EXPECT_THAT(lines_, ::testing::ElementsAre(kProbeLine)) << "no start recorded: no time line";

  lines_.clear();
  // The start is at 10 s and the clock at 11.2345 s, which gives 1234.50. One second later the
  // second probe gives 2234.50, so the time is measured from the start again and not from the last
  // probe.
  started_ = MonotonicInstant(10s);
  now_ = *started_ + 1234500us;
  resolved(invoke(app_, "report_visible_ui", kProbe));
  now_ += 1s;
  resolved(invoke(app_, "report_visible_ui", kProbe));
  EXPECT_THAT(lines_, ::testing::ElementsAre(kProbeLine, "TARNWICK_LOCAL_DIAGNOSTIC startup_to_rendered_ms=1234.50",
                                             kProbeLine, "TARNWICK_LOCAL_DIAGNOSTIC startup_to_rendered_ms=2234.50"));
  EXPECT_TRUE(app_.exit_requests().empty());

  // projectId is there, so the first field found missing is rowCount. The refusal comes from
  // reading the arguments, and the command's body does not run.
  EXPECT_EQ(invoke(app_, "report_visible_ui", R"({"probe":{"projectId":"p-1"}})").reply().body,
            "invalid args `probe` for command `report_visible_ui`: missing field `rowCount`");
}

TEST_F(AppCommandsTest, TheExitVariableEndsTheApplicationAfterTheProbeIsAnswered) {
  // The empty value is deliberate: being present is what counts, not the text.
  environment_[app_commands::kExitAfterFirstProbe] = "";
  EXPECT_EQ(resolved(invoke(app_, "report_visible_ui", kProbe)), nullptr);
  EXPECT_THAT(app_.exit_requests(), ::testing::ElementsAre(0));
  EXPECT_EQ(lines_.size(), 1u);
}

TEST(StartupMilliseconds, TwoDecimalsAlways) {
  struct Case {
    std::chrono::nanoseconds elapsed;
    std::string text;
  };
  // The 999999999 ns case is 999.999999 ms and must round up to "1000.00" instead of being cut to
  // "999.99".
  const Case cases[] = {
      {0ns, "0.00"},           {1234500us, "1234.50"}, {2s + 5ms, "2005.00"}, {999999999ns, "1000.00"},
      {12ms + 340us, "12.34"}, {3600s, "3600000.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(app_commands::startup_milliseconds(c.elapsed), c.text) << c.elapsed.count();
}

TEST_F(AppCommandsTest, TheStreamProbeSendsFiveOrderedFramesUnderOneId) {
  auto view = std::make_shared<test_support::FakeWebView>();
  auto channel = std::make_shared<test_support::RecordingChannel>();
  // The number in "__channel" is looked up in the view that makes the call, so the channel must be
  // registered under 3 before invoke.
  view->channels[3] = channel;
  EXPECT_EQ(resolved(invoke(app_, make_request("stream_probe", R"({"onEvent":{"__channel":3}})", false, view))),
            nullptr);

  const std::vector<std::string> frames = channel->frames();
  ASSERT_EQ(frames.size(), 5u);
  const std::string id = Json::parse(frames[0])["data"]["streamId"];
  // "probe-" is 6 characters and the id without dashes is 32.
  EXPECT_EQ(id.size(), 38u);
  EXPECT_THAT(id, ::testing::MatchesRegex("probe-[0-9a-f]{32}"));
  const std::string q = "\"" + id + "\"";
  EXPECT_EQ(frames[0], R"({"event":"started","data":{"streamId":)" + q + R"(,"kind":"architecture-probe"}})");
  // Bytes travel as a JSON array of numbers, here one for each of the eight characters of "ordered
  // ".
  EXPECT_EQ(frames[1], R"({"event":"chunk","data":{"streamId":)" + q +
                           R"(,"sequence":0,"bytes":[111,114,100,101,114,101,100,32]}})");
  EXPECT_EQ(Json::parse(frames[2])["data"]["sequence"], 1);
  EXPECT_EQ(Json::parse(frames[3])["data"]["bytes"], Json::parse("[99,104,97,110,110,101,108,10]"));
  EXPECT_EQ(frames[4], R"({"event":"finished","data":{"streamId":)" + q + R"(,"exitCode":0}})");

  auto closing = std::make_shared<test_support::RecordingChannel>();
  // Frames 0 and 1 are accepted and the third is refused, which is why two frames are expected
  // below.
  closing->refuse_from = 2;
  view->channels[4] = closing;
  const Json error =
      rejected(invoke(app_, make_request("stream_probe", R"({"onEvent":{"__channel":4}})", false, view)));
  EXPECT_EQ(error, Json::parse(R"({"code":"internal","message":"Sending a stream frame failed: the channel is closed",)"
                               R"("recoverable":false})"));
  EXPECT_EQ(closing->frames().size(), 2u) << "nothing is sent after the first refused frame";
}

TEST_F(AppCommandsTest, BrowserHandOffsAnswerNullOrSayWhereToGo) {
  EXPECT_EQ(resolved(invoke(app_, "open_repository")), nullptr);
  EXPECT_EQ(resolved(invoke(app_, "open_download_page")), nullptr);
  EXPECT_THAT(handoff_.web_urls(),
              ::testing::ElementsAre("https://github.com/example/tarnwick", "https://tarnwick.example/download"));

  // From here the hand-off refuses, so the same two calls must answer with the address to visit.
  handoff_.set_accept(false);
  EXPECT_EQ(rejected(invoke(app_, "open_repository")),
            Json::parse(R"({"code":"io","message":"macOS would not open GitHub. Visit github.com/example/tarnwick in )"
                        R"(your browser.","recoverable":true})"));
  EXPECT_EQ(rejected(invoke(app_, "open_download_page")),
            Json::parse(R"({"code":"io","message":"macOS would not open the download page. Visit )"
                        R"(https://tarnwick.example/download in your browser.","recoverable":true})"));
}

TEST_F(AppCommandsTest, HomeDirAnswersTheHomeFolderAsText) {
  // The literal is split because a hex escape takes in every hex digit that follows, and "ada"
  // consists of hex digits.
  environment_["HOME"] =
      "/home/\xff"
      "ada";
  // The byte that is not valid UTF-8 comes back as the replacement character U+FFFD, whose three
  // bytes are written here.
  EXPECT_EQ(resolved(invoke(app_, "home_dir")),
            "/home/\xEF\xBF\xBD"
            "ada");
}

TEST(PrintStdoutLine, AClosedPipeDropsTheLineAndEndsNothing) {
  // In this style the child starts the test program afresh instead of going on from a fork, which
  // matters if other threads are running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // With the read end closed, a write to standard output raises SIGPIPE, which by default kills
  // the process. Exit code 0 is reached only if both calls return; code 3 means the pipe could not
  // be made. The second line shows that printing still does no harm after a first failure.
  EXPECT_EXIT(
      {
        int ends[2];
        if (pipe(ends) != 0) std::_Exit(3);
        close(ends[0]);
        dup2(ends[1], STDOUT_FILENO);
        print_stdout_line("TARNWICK_LOCAL_DIAGNOSTIC lost");
        print_stdout_line("TARNWICK_LOCAL_DIAGNOSTIC lost too");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tarnwick::lib
