/*
 * Drives the shell core through a fake platform side, on a test thread that plays the main thread
 * and drains the queue by hand. The fixture turns a command into a request, dispatches it, drains
 * once and looks up the answer the fake recorded under the call's number. Calls, page messages and
 * dialogs share that path, so a test can check the order in which they leave the core. The quit,
 * address and content-type tests need no page and work without the fixture.
 */
#include "shell/shell_core.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/json.h"

namespace tarnwick::shell {
namespace {

// The messages of one batch.
support::Json parsed_batch(const std::string& batch) { return support::parse_json(batch).value(); }

// Records what the core asks of its platform side; the test thread is the
// main thread and drains by hand.
class FakeBackend : public ShellBackend {
 public:
  // One answer as the core handed it over, with the number that `responder_for` was given, so that
  // answers can be matched to calls.
  struct Finished {
    std::uint64_t call;
    SchemeAnswer answer;
  };

  // Nothing is scheduled here: posted work stays queued until a test calls `drain`, which keeps
  // the order of steps in the test's hands.
  void wake() override {}
  void deliver(std::uint64_t view, std::string batch) override {
    log.push_back("deliver " + std::to_string(view));
    // A batch holds several messages. They are stored singly, so the size of `delivered` counts
    // messages, while `log` counts batches.
    for (auto& message : parsed_batch(batch)) delivered.emplace_back(view, message);
  }
  void finish(std::uint64_t call, SchemeAnswer answer) override {
    log.push_back("finish " + std::to_string(call));
    finished.push_back({call, std::move(answer)});
  }
  void quit(int status) override { quit_status = status; }
  Status install_menu(const Menu&) override { return {}; }
  Status set_zoom_factor(std::uint64_t, double) override { return {}; }

  // The reference points into `finished`, and a later `finish` may move that vector's storage.
  // Read the answer before making the next call, or copy it.
  const SchemeAnswer& answer_of(std::uint64_t call) const {
    for (const Finished& f : finished) {
      if (f.call == call) return f.answer;
    }
    // Status -1 stands for "not answered yet". The dialog test polls for it while it keeps
    // draining.
    static const SchemeAnswer none{-1, "", {}, "(no answer)"};
    return none;
  }

  // Deliveries and answers go into one list, so their order relative to each other can be checked.
  std::vector<std::string> log;
  std::vector<std::pair<std::uint64_t, support::Json>> delivered;
  std::vector<Finished> finished;
  int quit_status = -1;
};

class ShellCoreTest : public ::testing::Test {
 protected:
  // The page is opened in the body because `main_` is declared after `core_` and is itself
  // initialised before the body runs. Being the first view, it gets id 1, which the log entries
  // rely on.
  ShellCoreTest() { main_ = core_.open_view(std::string(kMainWindow)); }

  // Sends one call from the main page and drains once.
  const SchemeAnswer& call(std::string command, std::string body = "{}", std::shared_ptr<PageView> from = nullptr) {
    std::uint64_t id = next_call_++;
    Request request;
    request.command = std::move(command);
    request.body = std::move(body);
    request.view = from ? from : main_;
    request.responder = core_.responder_for(id);
    core_.dispatch(std::move(request));
    core_.drain();
    // One drain is enough only when the answer was queued during `dispatch`. A command that
    // answers from another thread, such as the open dialog, needs a loop instead.
    return backend_.answer_of(id);
  }

  FakeBackend backend_;
  std::vector<std::string> handled_;
  std::function<bool(Request&)> handler_ = [this](Request& request) {
    handled_.push_back(request.command);
    if (request.command != "echo") return false;
    request.responder->resolve(request.body);
    return true;
  };
  // The lambda looks up `handler_` on each call instead of copying it, so a test can assign a new
  // handler after the core is built. `backend_` and `handler_` are declared earlier and therefore
  // outlive the core.
  ShellCore core_{backend_, [this](Request& request) { return handler_(request); }};
  std::shared_ptr<PageView> main_;
  std::uint64_t next_call_ = 1;
};

TEST_F(ShellCoreTest, RoutesCallsToTheHandlerAndNamesWhatNobodyTook) {
  struct Case {
    std::string command;
    int status;
    std::string type;
    std::string body;
    bool reaches_handler;
  };
  // The echoed body keeps "é" before "a", so a route that parsed and rewrote the JSON with sorted
  // keys would fail the comparison.
  const Case cases[] = {
      {"echo", 200, "application/json", R"({"é":1,"a":2})", true},
      {"list_projectz", 400, "text/plain; charset=utf-8", "Command list_projectz not found", true},
      // The shell's own names never reach the program's handler.
      {"plugin:updater|check", 400, "text/plain; charset=utf-8", "Command plugin:updater|check not found", false},
      {"plugin:dialog|save", 400, "text/plain; charset=utf-8", "Command plugin:dialog|save not found", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Cleared for each case, so that the last check sees only whether this command reached the
    // handler.
    handled_.clear();
    const SchemeAnswer& answer = call(c.command, R"({"é":1,"a":2})");
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.content_type, c.type);
    EXPECT_EQ(answer.body, c.body);
    EXPECT_EQ(!handled_.empty(), c.reaches_handler);
  }
}

// The handler claims the call and then destroys its responder on return. Destruction itself has to
// produce the 500, or the page would wait forever.
TEST_F(ShellCoreTest, ACallDroppedUnansweredStillGetsAnAnswer) {
  handler_ = [](Request& request) {
    std::unique_ptr<Responder> dropped = std::move(request.responder);
    return true;
  };
  const SchemeAnswer& answer = call("anything");
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.body, "The call ended without an answer");
}

TEST_F(ShellCoreTest, OnlyTheFirstAnswerCounts) {
  handler_ = [](Request& request) {
    request.responder->reject_json(R"({"code":"io"})");
    request.responder->resolve("1");
    return true;
  };
  const SchemeAnswer& answer = call("anything");
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(answer.body, R"({"code":"io"})");
  // The second answer must not reach the platform at all, so the count is checked as well as the
  // content.
  EXPECT_EQ(backend_.finished.size(), 1u);
}

// Both frames are queued before the answer, so they share the first batch. The channel is released
// when the handler returns, after the answer was queued, so its end marker needs a second batch.
// All three steps happen in the single drain of `call`.
TEST_F(ShellCoreTest, FramesSentBeforeTheAnswerReachThePageBeforeIt) {
  handler_ = [](Request& request) {
    std::shared_ptr<Channel> channel = request.view->channel(9);
    channel->send("\"first\"");
    channel->send("\"second\"");
    request.responder->resolve("null");
    return true;
  };
  call("stream");
  // The end marker follows once the handler lets go of the channel.
  EXPECT_EQ(backend_.log, (std::vector<std::string>{"deliver 1", "finish 1", "deliver 1"}));
  ASSERT_EQ(backend_.delivered.size(), 3u);
  EXPECT_EQ(backend_.delivered[0].second["payload"], "first");
  // The count of 2 is the number of frames sent on channel 9; the end marker does not count
  // itself.
  EXPECT_EQ(backend_.delivered[2].second, support::Json::parse(R"({"kind":"channelEnd","id":9,"count":2})"));
}

TEST_F(ShellCoreTest, EventsReachOnlyThePagesThatListen) {
  // A second page with the same label that never listens: a delivery by label instead of by
  // listener would show up here.
  std::shared_ptr<PageView> other = core_.open_view(std::string(kMainWindow));
  const SchemeAnswer& listened = call(std::string(kListenCommand), R"({"event":"tarnwick://project-event"})");
  ASSERT_EQ(listened.status, 200);
  std::uint64_t listener = std::stoull(listened.body);

  // Of these three, only the first arrives: nobody listens to the second event, and the payload of
  // the third is not valid JSON.
  core_.emit("tarnwick://project-event", R"({"sequence":1})");
  core_.emit("tarnwick://zoom", "\"in\"");
  core_.emit("tarnwick://project-event", "{broken");
  core_.drain();
  ASSERT_EQ(backend_.delivered.size(), 1u);
  EXPECT_EQ(backend_.delivered[0].first, main_->id());
  EXPECT_EQ(backend_.delivered[0].second["payload"]["sequence"], 1);

  const SchemeAnswer& unlistened =
      call(std::string(kUnlistenCommand),
           R"({"event":"tarnwick://project-event","eventId":)" + std::to_string(listener) + "}");
  EXPECT_EQ(unlistened.status, 200);
  EXPECT_EQ(unlistened.body, "null");
  core_.emit("tarnwick://project-event", R"({"sequence":2})");
  core_.drain();
  EXPECT_EQ(backend_.delivered.size(), 1u);
}

TEST_F(ShellCoreTest, BuiltInsRefuseArgumentsTheyCannotRead) {
  struct Case {
    std::string command;
    std::string body;
    std::string text;
  };
  // A body that is an array is reported like an empty object, as a missing key. A wrong type and a
  // negative id each get a text of their own.
  const Case cases[] = {
      {"plugin:event|listen", "{}",
       "invalid args `event` for command `plugin:event|listen`: command plugin:event|listen missing required key "
       "event"},
      {"plugin:event|listen", R"({"event":5})",
       "invalid args `event` for command `plugin:event|listen`: invalid type: integer `5`, expected a string"},
      {"plugin:event|listen", "[1]",
       "invalid args `event` for command `plugin:event|listen`: command plugin:event|listen missing required key "
       "event"},
      {"plugin:event|unlisten", R"({"event":"e"})",
       "invalid args `eventId` for command `plugin:event|unlisten`: command plugin:event|unlisten missing required key "
       "eventId"},
      {"plugin:event|unlisten", R"({"event":"e","eventId":-1})",
       "invalid args `eventId` for command `plugin:event|unlisten`: invalid value: integer `-1`, expected u64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const SchemeAnswer& answer = call(c.command, c.body);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body, c.text);
  }
}

// The label decides, not the command: a page labelled differently gets the same answer as for a
// command that does not exist.
TEST_F(ShellCoreTest, BuiltInsAnswerOnlyTheMainWindow) {
  std::shared_ptr<PageView> other = core_.open_view("inspector");
  const SchemeAnswer& answer = call(std::string(kListenCommand), R"({"event":"e"})", other);
  EXPECT_EQ(answer.body, "Command plugin:event|listen not found");
}

class AnsweringPresenter : public DialogPresenter {
 public:
  explicit AnsweringPresenter(DialogBroker& broker) : broker_(broker) {}
  // Answers from inside `present`, so the broker has to accept an answer before its own call to
  // the presenter has returned.
  void present(std::uint64_t ticket, const DialogRequest& request) override {
    requests.push_back(request);
    broker_.answer(ticket, next);
  }
  void dismiss_all() override {}

  std::vector<DialogRequest> requests;
  std::vector<DialogEntry> next;

 private:
  DialogBroker& broker_;
};

TEST_F(ShellCoreTest, TheOpenDialogAnswersAPathAListOrNull) {
  AnsweringPresenter presenter(core_.dialog_broker());
  core_.dialog_broker().set_presenter(&presenter);
  // Does the work of `call` but drains until the answer is there, and returns a copy, so the
  // result stays valid when later calls add more answers.
  auto open = [&](std::string body) {
    std::uint64_t id = next_call_++;
    Request request;
    request.command = std::string(kDialogOpenCommand);
    request.body = std::move(body);
    request.view = main_;
    request.responder = core_.responder_for(id);
    core_.dispatch(std::move(request));
    // The dialog waits on a task; the main thread keeps draining meanwhile.
    while (backend_.answer_of(id).status == -1) core_.drain();
    return backend_.answer_of(id);
  };
  // The middle entry has a URI but no path. A single choice yields the first path, "/home/me/a"; a
  // multiple choice leaves the middle entry out and lists the other two.
  presenter.next = {{"/home/me/a", "file:///home/me/a"}, {"", "sftp://host/b"}, {"/home/me/c", ""}};
  EXPECT_EQ(open(R"({"options":{"title":"Pick","directory":true,"multiple":false}})").body, "\"/home/me/a\"");
  EXPECT_EQ(presenter.requests.back().title, "Pick");
  EXPECT_TRUE(presenter.requests.back().folders);
  EXPECT_FALSE(presenter.requests.back().multiple);
  EXPECT_EQ(presenter.requests.back().start_folder, "");
  EXPECT_EQ(open(R"({"options":{"multiple":true,"defaultPath":"/home/me/old"}})").body,
            R"(["/home/me/a","/home/me/c"])");
  EXPECT_TRUE(presenter.requests.back().multiple);
  EXPECT_EQ(presenter.requests.back().start_folder, "/home/me/old");
  presenter.next = {};
  EXPECT_EQ(open("{}").body, "null");
  // The presenter is a local and dies before the fixture's core, so the broker must not keep its
  // pointer.
  core_.dialog_broker().set_presenter(nullptr);
}

TEST_F(ShellCoreTest, ShuttingDownLetsGoOfTheStatesAndDropsLaterWork) {
  auto state = std::make_shared<int>(5);
  core_.states().manage<int>(state);
  // `open` blocks until the dialog is answered, so it runs on its own thread while this one
  // drains.
  std::future<std::vector<DialogEntry>> waiting =
      std::async(std::launch::async, [&] { return core_.dialogs().open({}); });
  // Let the dialog reach the main thread (no presenter: nobody answers it).
  class Silent : public DialogPresenter {
   public:
    void present(std::uint64_t, const DialogRequest&) override { shown = true; }
    void dismiss_all() override {}
    std::atomic<bool> shown{false};
  } silent;
  core_.dialog_broker().set_presenter(&silent);
  while (!silent.shown) core_.drain();

  core_.shut_down();
  // This `get` would hang if shutting down left the open dialog unanswered.
  EXPECT_TRUE(waiting.get().empty());
  // The registry held the second reference; a count of 1 shows that it let go.
  EXPECT_EQ(state.use_count(), 1);
  EXPECT_EQ(core_.states().get<int>(), nullptr);
  bool ran = false;
  core_.post_to_main([&] { ran = true; });
  // The page listens directly, so an empty `delivered` comes from the shutdown and not from a
  // missing listener.
  main_->listen("e");
  core_.emit("e", "1");
  core_.drain();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(backend_.delivered.empty());
}

// The quit waits for the holds on the application: one let go on another
// thread, once the states are gone, ends the wait then; one never let go
// keeps it only until the limit, and may go after the core did.
TEST(ShellCoreQuitTest, ShuttingDownWaitsForTheHoldsUntilTheyGoOrTheLimit) {
  using Clock = std::chrono::steady_clock;
  FakeBackend backend;
  {
    ShellCore core(backend, nullptr, std::chrono::minutes(1));
    std::promise<void> states_gone;
    // The deleter fulfils the promise instead of freeing it, since it lives on the stack. The
    // future thus becomes ready at the moment the registry drops the state.
    core.states().manage<std::promise<void>>(
        std::shared_ptr<std::promise<void>>(&states_gone, [](std::promise<void>* gone) { gone->set_value(); }));
    // The thread keeps its hold until the states are gone. If `shut_down` waited for the holds
    // before dropping the states, neither side could move until the one-minute limit, and the
    // 30-second check would fail.
    std::thread holder([hold = core.hold(), gone = states_gone.get_future()]() mutable { gone.wait(); });
    const Clock::time_point start = Clock::now();
    core.shut_down();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30)) << "the hold let go did not end the wait";
    holder.join();
  }
  constexpr auto kLimit = std::chrono::milliseconds(50);
  auto core = std::make_unique<ShellCore>(backend, nullptr, kLimit);
  std::shared_ptr<void> kept = core->hold();
  const Clock::time_point start = Clock::now();
  core->shut_down();
  EXPECT_GE(Clock::now() - start, kLimit) << "the quit did not wait for the hold";
  // The core goes first on purpose: the late release may touch only the counter it shares with the
  // holds, not the destroyed core.
  core.reset();
  kept.reset();
}

TEST(IpcAddressTest, NamesTheCommandOfOnePathSegment) {
  struct Case {
    std::string uri;
    std::optional<std::string> command;
  };
  // The path is split before it is decoded, so "a%2Fb" is one segment named "a/b" while "a/b" is
  // two and refused. A query is cut off. "%ff" decodes to a byte that is not UTF-8, and "%zz" is
  // no escape at all.
  const Case cases[] = {
      {"ipc://localhost/list_projects", "list_projects"},
      {"ipc://localhost/plugin%3Aevent%7Clisten", "plugin:event|listen"},
      {"ipc://localhost/d%C3%A9j%C3%A0?x=1", "déjà"},
      {"ipc://localhost/a%2Fb", "a/b"},
      {"ipc://localhost/", std::nullopt},
      {"ipc://localhost/a/b", std::nullopt},
      {"ipc://elsewhere/list_projects", std::nullopt},
      {"http://ipc.localhost/list_projects", std::nullopt},
      {"ipc://localhost/%ff", std::nullopt},
      {"ipc://localhost/%zz", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(command_of_ipc_uri(c.uri), c.command) << c.uri;
}

TEST(IpcBodyTest, RawBytesAreKnownByTheMediaTypeOfTheFirstValue) {
  using Headers = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    Headers headers;
    bool raw;
  };
  // The media type must match as a whole, so "application/octet-streamed" fails. In " ,
  // application/octet-stream" the first value is empty, and the second is not consulted.
  const Case cases[] = {
      {{{"content-type", "application/octet-stream"}}, true},
      {{{"content-type", "Application/Octet-Stream"}}, true},
      {{{"content-type", "application/octet-stream; charset=binary"}}, true},
      {{{"content-type", " \tapplication/octet-stream \t"}}, true},
      // A header the page sent twice arrives as one joined value.
      {{{"content-type", "application/octet-stream, application/octet-stream"}}, true},
      {{{"content-type", "application/octet-stream,application/json"}}, true},
      {{{"content-type", "application/json, application/octet-stream"}}, false},
      {{{"content-type", "application/json"}}, false},
      {{{"content-type", "application/octet-streamed"}}, false},
      {{{"content-type", "application/octet"}}, false},
      {{{"content-type", "text/plain; x=application/octet-stream"}}, false},
      {{{"content-type", ""}}, false},
      {{{"content-type", " , application/octet-stream"}}, false},
      {{}, false},
      {{{"x-content-type", "application/octet-stream"}}, false},
      // Two header lines: the first one counts.
      {{{"x-file-name", "a.png"}, {"content-type", "application/octet-stream"}, {"content-type", "application/json"}},
       true},
      {{{"content-type", "application/json"}, {"content-type", "application/octet-stream"}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(carries_raw_bytes(c.headers), c.raw) << ::testing::PrintToString(c.headers);
}

TEST(StartupTest, RequestExitReachesThePlatform) {
  FakeBackend backend;
  ShellCore core(backend, nullptr);
  // No drain follows: the request has to reach the platform directly. The fake starts at -1, so a
  // status of 0 proves that it was called.
  core.request_exit(0);
  EXPECT_EQ(backend.quit_status, 0);
}

}  // namespace
}  // namespace tarnwick::shell
