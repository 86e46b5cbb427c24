// The desktop shell end to end, under a display (Xvfb): the real GTK/WebKit
// shell serves the embedded page and its host script, and a recording
// handler stands in for the command layer. The tests drive the page's host
// object with scripts and look at what reached the handler and what came
// back.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app_state/app_state.h"
#include "config/app_config.h"
#include "core/model/ticket_row.h"
#include "core/storage/new_ticket.h"
#include "desktop/embedded_assets.h"
#include "http_server.h"
#include "lib/attachment_scheme_handler.h"
#include "lib/page_event_sink.h"
#include "shell_gtk/shell_gtk.h"
#include "support/json.h"
#include "testing/temp_dir.h"

namespace tarnwick::shell {
namespace {

using support::Json;

// Everything written to standard output and standard error, the web
// process's console lines included, passes through here on its way out; the
// tests look for the lines the content security policy writes when it
// refuses something.
class OutputWatch {
 public:
  // Both streams are pointed at one pipe, and a detached thread copies what arrives to the old
  // standard error and into text_. Child processes inherit the redirected descriptors, which is
  // how the web process's lines get here, so this must run before a web process is started.
  void start() {
    int fds[2];
    // Without a pipe the streams stay as they are and text() stays empty.
    if (pipe(fds) != 0) return;
    // Taken before dup2 replaces descriptor 2. The reader writes to this copy, so what was meant
    // for standard output also comes out on the old standard error.
    original_ = dup(STDERR_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    // The write end lives on as descriptors 1 and 2, so this third copy is not needed.
    close(fds[1]);
    // The C library buffers a stream that is a pipe in full blocks; with line buffering each line
    // reaches the reader as soon as it ends.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The descriptor is captured by value, because the array it comes from is gone once start()
    // returns.
    reader_ = std::thread([this, in = fds[0]] {
      char buffer[4096];
      std::string line;
      for (ssize_t n; (n = read(in, buffer, sizeof buffer)) > 0;) {
        (void)!write(original_, buffer, n);
        // Taken after the write to the old standard error, so that a slow terminal does not hold
        // up a caller of text().
        std::lock_guard lock(mutex_);
        text_.append(buffer, n);
      }
      close(in);
    });
    // The read goes on while descriptors 1 and 2 are open, so a join would wait for the program's
    // own end. A std::thread destroyed while still joinable would call std::terminate.
    reader_.detach();
  }
  // Gives a copy of what the reader has taken in so far. The flush pushes this process's own
  // buffered output into the pipe, but the reader may not have read it yet, so a test that expects
  // a line polls this through run_until.
  std::string text() {
    std::fflush(stdout);
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  int original_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::string text_;
};

OutputWatch output_watch;

// Hands web addresses to nobody; remembers them.
class RecordingOpener : public UriOpener {
 public:
  // Answers true as if the address had been opened, so the shell sees an ordinary success and no
  // program is started for it.
  bool open(const std::string& uri) override {
    std::lock_guard lock(mutex_);
    opened_.push_back(uri);
    return true;
  }
  // A copy made under the lock, so the caller can go through it while further addresses are added.
  std::vector<std::string> opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> opened_;
};

// What the command layer would have seen.
struct Seen {
  std::string command;
  // Set for a body sent as bytes, clear for one sent as JSON text.
  bool raw_bytes;
  std::string body;
  // Kept as a list of pairs, in the order they came; tests that look headers up by name build a
  // map from it first.
  std::vector<std::pair<std::string, std::string>> headers;
};

// The byte at `i` of the large body the page sends.
unsigned char pattern(size_t i) { return static_cast<unsigned char>((i * 31 + 7) & 0xff); }

// Iterates the main loop until `done` holds or half a minute has passed.
bool run_until(const std::function<bool()>& done) {
  // The steady clock is used because a change of the system's time must not shorten or stretch the
  // wait. The condition is tested before the deadline, so one that already holds succeeds without
  // a turn of the loop. A condition that calls run_js iterates the loop from within and has a
  // deadline of its own there, so the whole wait can last longer than 30 seconds.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // FALSE makes the call return at once when nothing is pending. A blocking iteration could
    // sleep past the deadline, or past a change made by another thread that wakes no source.
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// Starts the load and iterates the main loop until WebKit reports its end. WebKit reports
// WEBKIT_LOAD_FINISHED after a failed load too, so a return from here does not prove that the page
// is there; callers check the page itself.
void load(WebKitWebView* view, const std::string& uri) {
  bool finished = false;
  // Connected before the load is asked for, so that its end cannot be missed.
  gulong handler =
      g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                         if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                       }),
                       &finished);
  webkit_web_view_load_uri(view, uri.c_str());
  EXPECT_TRUE(run_until([&] { return finished; })) << uri;
  // The handler holds the address of a local variable, so it must be gone before this function
  // returns; the view lives on and loads again.
  g_signal_handler_disconnect(view, handler);
}

// Runs `body` as an async function in the page of `view` and gives its
// value as JSON ("exception: ..." when it threw).
Json run_js(WebKitWebView* view, const std::string& body) {
  // Lives on this stack frame; the callback fills it in while run_until iterates the main loop
  // below.
  struct State {
    bool done = false;
    Json value;
  } state;
  // The length -1 means that the script ends at its null byte. No world is named, so the script
  // runs in the page's own world and sees the same window object as the page's scripts. A promise
  // the script returns is awaited before the callback runs, which is why tests can return the
  // result of an invoke directly.
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* state = static_cast<State*>(data);
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        // A script that threw, or a promise that was rejected, comes as a null value with the
        // error set. It is turned into a string, so that a comparison in the test fails and shows
        // the message.
        if (value == nullptr) {
          state->value = std::string("exception: ") + (error ? error->message : "?");
          if (error) g_error_free(error);
        } else {
          // JSON has no undefined, so it is given as null: a test cannot tell the two apart, and a
          // script without a return statement gives null.
          if (jsc_value_is_undefined(value)) {
            state->value = nullptr;
          } else {
            gchar* json = jsc_value_to_json(value, 0);
            // Text that does not parse becomes the string "unparsable", so that the test fails on
            // its comparison and not in here.
            state->value = support::parse_json(json ? json : "null").value_or(Json("unparsable"));
            g_free(json);
          }
          g_object_unref(value);
        }
        state->done = true;
      },
      &state);
  EXPECT_TRUE(run_until([&] { return state.done; })) << body;
  return state.value;
}

// One shell, window and data folder serve the whole suite, while SetUp loads the page anew and
// empties the record of calls for each test. Changes outside the page, such as the window's size
// or the addresses handed to the opener, therefore carry over to the next test. The members are
// static because SetUpTestSuite runs without a fixture object.
class ShellBridgeTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    GtkShellOptions options;
    options.application_id = "io.tarnwick.desktop.test";
    options.product_name = "Tarnwick";
    options.title = "Tarnwick";
    options.width = config::kWindow.width;
    options.height = config::kWindow.height;
    options.min_width = config::kWindow.min_width;
    options.min_height = config::kWindow.min_height;
    options.icon_rgba = config::window_icon_rgba();
    options.icon_size = config::kWindowIconSize;
    options.app_scheme = std::string(config::kAppScheme);
    options.app_origin = std::string(config::kEmbeddedOrigin);
    options.start_url = std::string(config::kEmbeddedOrigin) + "/index.html";
    options.assets = desktop::page_assets();
    options.content_security_policy = std::string(config::kContentSecurityPolicy);
    options.host_script = std::string(desktop::host_script());
    options.attachment_base = std::string(config::kAttachmentBase);
    // Held by the fixture as well as by the shell, so that the tests can read what was opened.
    options.opener = opener_ = std::make_shared<RecordingOpener>();
    // Where handle gives false, the shell itself answers that the command was not found.
    options.invoke = [](Application&, Request& request) { return handle(request); };
    // Sends the page's console lines to standard output, where output_watch picks up the policy's
    // refusals.
    options.console_to_stdout = true;
    options.schemes.emplace_back(std::string(config::kAttachmentScheme), lib::serve_attachment_call);
    shell_ = new GtkShell(std::move(options));
    ASSERT_TRUE(shell_->create_window().ok());
    // Comes after the window because the state's event sink needs the shell's core. A failed
    // ASSERT returns just from the function it stands in; this macro carries the failure on and
    // stops the set-up here too.
    ASSERT_NO_FATAL_FAILURE(register_picture());

    // A recorder of every refusal of the page's policy, from the first
    // script on.
    WebKitUserScript* recorder = webkit_user_script_new(
        "window.__violations = [];"
        "document.addEventListener('securitypolicyviolation',"
        "  (e) => window.__violations.push(e.violatedDirective + ' ' + e.blockedURI));",
        WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    // No page has been loaded yet, so the recorder is in place for the first document that SetUp
    // loads. The manager keeps its own reference, which is why ours can be dropped right after.
    webkit_user_content_manager_add_script(shell_->user_content_manager(), recorder);
    webkit_user_script_unref(recorder);
  }

  // A project with one ticket and one picture, registered in the state the
  // attachment scheme reads; its engine is gone again before any request.
  static void register_picture() {
    // On the heap, so that the folder outlives this function and is removed at a chosen point in
    // TearDownTestSuite.
    data_ = new tarnwick::testing::TempDir();
    auto created = app_state::new_app_state(*data_ / "data", lib::page_event_sink(shell_->core()));
    ASSERT_TRUE(created.ok());
    std::shared_ptr<app_state::AppState> state = std::move(created).value();
    // Puts the state where the attachment scheme's handler finds it through the shell's core.
    shell_->core().states().manage(state);
    std::filesystem::create_directories(*data_ / "project");
    auto entry = state->registry().create(*data_ / "project", "Pictures", "TW", "indigo");
    ASSERT_TRUE(entry.ok());
    project_id_ = entry->id;

    // Eight bits a channel, 6 pixels wide and 4 high. The width of 6 is what the picture test
    // looks for as naturalWidth, so the two must change together.
    GdkPixbuf* pixels = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 6, 4);
    gdk_pixbuf_fill(pixels, 0x3366ccff);
    gchar* png = nullptr;
    gsize png_size = 0;
    ASSERT_TRUE(gdk_pixbuf_save_to_buffer(pixels, &png, &png_size, "png", nullptr, nullptr));
    g_object_unref(pixels);
    // Built with its length, because a PNG holds zero bytes and would be cut at the first one if
    // read as a C string.
    const std::string bytes(png, png_size);
    g_free(png);

    auto engine = state->engine(project_id_);
    ASSERT_TRUE(engine.ok());
    auto ticket = (*engine)->create_ticket(core::storage::NewTicket{.title = "With a picture"});
    ASSERT_TRUE(ticket.ok());
    // The key is taken from the ticket as created, since the tests need it to build the picture's
    // address.
    ticket_key_ = core::model::key_of(ticket->ticket);
    // The hash is that of the ticket as create_ticket returned it; nothing has changed the ticket
    // in between.
    auto attached =
        (*engine)->attach_bytes(ticket_key_, bytes, "blue.png", core::model::content_hash_of(ticket->ticket));
    ASSERT_TRUE(attached.ok());
    ASSERT_TRUE(state->update_project_theme(project_id_, "clay").ok());  // the engine goes
  }

  // The main loop is iterated until the shell reports that it is quitting, and then the shell is
  // deleted. The data folder goes last, because the state managed by the shell's core was opened
  // in it.
  static void TearDownTestSuite() {
    shell_->quit(0);
    ASSERT_TRUE(run_until([] { return shell_->quitting(); }));
    delete shell_;
    shell_ = nullptr;
    delete data_;
    data_ = nullptr;
  }

 protected:
  void SetUp() override {
    {
      // Emptied before the load, so the record also holds what the new page calls at its start.
      // Tests therefore look a call up by its command and not by its position. The lock ends with
      // the block, because handle takes the same one during the load.
      std::lock_guard lock(seen_mutex_);
      seen_.clear();
    }
    load(shell_->web_view(), std::string(config::kEmbeddedOrigin) + "/index.html");
    // The end of a load may also be that of a failed one, so the host object is waited for by
    // itself.
    ASSERT_TRUE(run_until([&] { return js("return typeof window.__TARNWICK_HOST__") == "object"; }));
  }

  // Runs `body` as an async function in the page of `view` (the window's
  // own by default) and gives its value as JSON.
  static Json js(const std::string& body, WebKitWebView* view = nullptr) {
    return run_js(view ? view : shell_->web_view(), body);
  }

  // A copy made under the lock, so that a test can search it while handle adds more calls.
  static std::vector<Seen> seen() {
    std::lock_guard lock(seen_mutex_);
    return seen_;
  }
  static std::vector<std::string> seen_commands() {
    std::vector<std::string> out;
    for (const Seen& s : seen()) out.push_back(s.command);
    return out;
  }

  // An answer of some megabytes: rows much alike, as a project's snapshot
  // holds them (the shell packs such an answer), or printable noise (which it
  // sends as it is).
  static std::string large_answer(bool rows) {
    std::string text = "[";
    // A fixed seed and unsigned arithmetic, which wraps at 2^32, give the same text at each call.
    // The test relies on this: it calls large_answer itself and compares the result with what the
    // handler sent.
    uint32_t noise = 12345;
    for (int i = 0; i < 20000; ++i) {
      if (i > 0) text += ",";
      if (rows) {
        // For i = 2 the row has the key TW-2a and the title "Bühne – 日本 14". The characters beyond
        // ASCII make the byte count differ from the character count.
        text += R"({"key":"TW-)" + std::to_string(i) + R"(a","title":"Bühne – 日本 )" + std::to_string(i * 7) +
                R"(","status":"todo","labels":["bug"]})";
      } else {
        text += '"';
        // Each string takes 60 characters and two quotes. With 19999 commas and the two brackets
        // the answer has 20000 * 62 + 19999 + 2 = 1260001 bytes, above the million the test
        // demands.
        for (int k = 0; k < 60; ++k) {
          noise = noise * 1103515245 + 12345;
          // Gives the codes 35 ('#') to 124 ('|'): the offset of 3 leaves out the double quote
          // (34), and the next line replaces the backslash. No character needs escaping, so the
          // text is valid JSON as it stands.
          const char c = static_cast<char>(' ' + 3 + (noise >> 16) % 90);
          text += c == '\\' ? '/' : c;
        }
        text += '"';
      }
    }
    return text + "]";
  }

  // The recording command layer.
  static bool handle(Request& request) {
    {
      // Recorded before the command is looked at, so that refused ones are in the list too. The
      // lock is let go before anything is answered.
      std::lock_guard lock(seen_mutex_);
      seen_.push_back({request.command, request.raw_bytes, request.body, request.headers});
    }
    const std::string& command = request.command;
    if (command == "echo") {
      request.responder->resolve(request.body);
      return true;
    }
    if (command == "size") {
      // Answers the length instead of the body, so that a large upload is not sent back as well.
      request.responder->resolve(std::to_string(request.body.size()));
      return true;
    }
    if (command == "reject_json") {
      request.responder->reject_json(R"({"code":"io","message":"The disk said no.","recoverable":true})");
      return true;
    }
    if (command == "reject_text") {
      request.responder->reject_text("invalid args `projectId` for command `open_project`: nope");
      return true;
    }
    // Reached after echo and size have returned, so the raw bodies the tests send to those are not
    // parsed here. A body that is not JSON counts as an empty object.
    Json args = support::parse_json(request.body).value_or(Json::object());
    if (command == "frames") {
      // Sent from a worker while the main thread goes on.
      std::shared_ptr<Channel> channel = request.view->channel(args["onEvent"]["__channel"].get<std::uint64_t>());
      // Read here on the main thread; the worker gets its own copies and does not touch the
      // request, which may be gone by the time it runs.
      int count = args["count"].get<int>();
      // Takes the responder over from the request, so that it lives on after handle has returned
      // true; the answer is given later by the worker.
      std::shared_ptr<Responder> responder(std::move(request.responder));
      shell_->core().runtime().spawn([channel, count, responder]() mutable {
        // The payload is twice the index, so a frame whose payload was mixed up with its index
        // would show: frame 5 must arrive as [5, 10].
        for (int i = 0; i < count; ++i) channel->send(std::to_string(i * 2));
        // The worker gives up its hold on the channel once the last frame is sent. The test waits
        // for the channelEnd message separately from the answer, so it does not depend on which of
        // the two arrives first.
        channel.reset();
        responder->resolve("null");
      });
      return true;
    }
    if (command == "large") {
      request.responder->resolve(large_answer(args["rows"].get<bool>()));
      return true;
    }
    if (command == "emit") {
      // The payload goes out as JSON text. Whether the page gets it depends on its having listened
      // for this event name.
      shell_->core().emit(args["event"].get<std::string>(), args["payload"].dump());
      request.responder->resolve("null");
      return true;
    }
    // Unknown to this handler; the page gets status 400 and "Command ... not found".
    return false;
  }

  static GtkShell* shell_;
  static tarnwick::testing::TempDir* data_;
  static std::string project_id_;
  static std::string ticket_key_;
  static std::shared_ptr<RecordingOpener> opener_;
  static std::mutex seen_mutex_;
  static std::vector<Seen> seen_;
};

GtkShell* ShellBridgeTest::shell_ = nullptr;
tarnwick::testing::TempDir* ShellBridgeTest::data_ = nullptr;
std::string ShellBridgeTest::project_id_;
std::string ShellBridgeTest::ticket_key_;
std::shared_ptr<RecordingOpener> ShellBridgeTest::opener_;
std::mutex ShellBridgeTest::seen_mutex_;
std::vector<Seen> ShellBridgeTest::seen_;

TEST_F(ShellBridgeTest, TheEmbeddedPageLoadsWithItsHostBeforeItsScript) {
  // The page asked for the projects at start-up; nobody here knows the
  // command, and the page shows the refusal in its error banner.
  ASSERT_TRUE(run_until(
      [&] { return js("return document.querySelector('.error-banner-text')?.textContent ?? null") != nullptr; }));
  // Either command may be the one whose refusal the banner shows, so both names are accepted.
  EXPECT_EQ(js("return /^Command (list_projects|home_dir) not found/.test("
               "document.querySelector('.error-banner-text').textContent)"),
            true);
  EXPECT_EQ(js("return Object.isFrozen(window.__TARNWICK_HOST__)"), true);
  EXPECT_EQ(js("return window.__TARNWICK_HOST__.attachmentBase"), "tarnwick-attachment://localhost/");
  EXPECT_EQ(js("return [document.documentElement.dataset.theme, document.documentElement.dataset.twTheme]"),
            Json::parse(R"(["light","indigo"])"));
}

TEST_F(ShellBridgeTest, AnAttachedPictureShowsInThePageAndOneOfAnUnknownProjectDoesNot) {
  // Waits for the load or the error of the image, so a refused address ends the wait too. An image
  // that failed has a naturalWidth of 0, which is what the two refused cases compare with.
  auto width_of = [&](const std::string& address) {
    return js("const img = new Image(); img.src = " + support::dump_json(Json(address)) +
              "; document.body.append(img);"
              "await new Promise((done) => { img.onload = done; img.onerror = done; });"
              "return img.naturalWidth;");
  };
  const std::string base(config::kAttachmentBase);
  EXPECT_EQ(width_of(base + project_id_ + "/" + ticket_key_ + "/attachments/blue.png"), 6);
  EXPECT_EQ(width_of(base + "unknown-project/" + ticket_key_ + "/attachments/blue.png"), 0);
  EXPECT_EQ(width_of(base + project_id_ + "/" + ticket_key_ + "/attachments/gone.png"), 0);
}

TEST_F(ShellBridgeTest, AJsonBodyArrivesAndReturnsAsItWasWritten) {
  const std::string body = R"({"日本":1,"é":{"z":1,"a":[true,null]},"a":"\u2028"})";
  // dump_json turns the body into a quoted string literal with its inner quotes and backslashes
  // escaped, so that the script passes on exactly these characters.
  Json answer = js("return await window.__TARNWICK_HOST__.invoke('echo', " + support::dump_json(Json(body)) + ")");
  EXPECT_EQ(answer["status"], 200);
  EXPECT_EQ(answer["contentType"], "application/json");
  EXPECT_EQ(answer["body"], body);
  std::vector<Seen> calls = seen();
  auto echo = std::find_if(calls.begin(), calls.end(), [](const Seen& s) { return s.command == "echo"; });
  ASSERT_NE(echo, calls.end());
  EXPECT_FALSE(echo->raw_bytes);
  EXPECT_EQ(echo->body, body);
}

TEST_F(ShellBridgeTest, TenMegabytesAndLongHeadersArriveWhole) {
  constexpr size_t kSize = 10 * 1024 * 1024;
  // The page fills the bytes by the same formula as pattern(): byte 0 is 7, byte 1 is 38, and byte
  // 9 is 286 & 255 = 30. The file name is percent-encoded because a header value cannot carry
  // characters beyond Latin-1; the space becomes %20 and the ä %C3%A4.
  Json answer = js("const bytes = new Uint8Array(" + std::to_string(kSize) +
                   ");"
                   "for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 31 + 7) & 255;"
                   "return await window.__TARNWICK_HOST__.invoke('size', bytes, {"
                   "  'x-file-name': encodeURIComponent('Bildschirmfoto ä.png'), 'x-long': 'v'.repeat(8000)});");
  EXPECT_EQ(answer["status"], 200);
  EXPECT_EQ(answer["body"], std::to_string(kSize));
  std::vector<Seen> calls = seen();
  auto size_call = std::find_if(calls.begin(), calls.end(), [](const Seen& s) { return s.command == "size"; });
  ASSERT_NE(size_call, calls.end());
  EXPECT_TRUE(size_call->raw_bytes);
  // Fatal, because the loop below indexes the body up to kSize.
  ASSERT_EQ(size_call->body.size(), kSize);
  for (size_t i = 0; i < kSize; ++i) {
    ASSERT_EQ(static_cast<unsigned char>(size_call->body[i]), pattern(i)) << "byte " << i;
  }
  std::map<std::string, std::string> headers(size_call->headers.begin(), size_call->headers.end());
  EXPECT_EQ(headers["x-file-name"], "Bildschirmfoto%20%C3%A4.png");
  EXPECT_EQ(headers["x-long"], std::string(8000, 'v'));
  EXPECT_EQ(headers["content-type"], "application/octet-stream");
}

TEST_F(ShellBridgeTest, LargeAnswersArriveAsTheyWereWrittenPackedOrNot) {
  for (bool rows : {true, false}) {
    SCOPED_TRACE(rows ? "rows" : "noise");
    const std::string expected = large_answer(rows);
    // Keeps the test meaningful should large_answer be changed: a short answer might not take the
    // path meant here.
    ASSERT_GT(expected.size(), 1'000'000u);
    Json answer = js(std::string("return await window.__TARNWICK_HOST__.invoke('large', '{\"rows\":") +
                     (rows ? "true" : "false") + "}')");
    EXPECT_EQ(answer["status"], 200);
    EXPECT_EQ(answer["contentType"], "application/json");
    const std::string body = answer["body"].get<std::string>();
    EXPECT_EQ(body.size(), expected.size());
    // Compared as a truth value so that a failure does not print more than a megabyte of text
    // twice.
    EXPECT_TRUE(body == expected) << "the answer differs from what was written";
  }
}

TEST_F(ShellBridgeTest, AMediaTypeSentTwiceIsReadByItsFirstValue) {
  // The page's own header beside the host's: the two arrive joined.
  Json bytes =
      js("return await window.__TARNWICK_HOST__.invoke('size', new Uint8Array([1, 2, 3]),"
         "  { 'content-type': 'application/octet-stream' })");
  EXPECT_EQ(bytes["body"], "3");
  Json text =
      js("return await window.__TARNWICK_HOST__.invoke('echo', '{}',"
         "  { 'content-type': 'application/octet-stream' })");
  EXPECT_EQ(text["body"], "{}");
  std::vector<Seen> calls = seen();
  auto size_call = std::find_if(calls.begin(), calls.end(), [](const Seen& s) { return s.command == "size"; });
  auto echo_call = std::find_if(calls.begin(), calls.end(), [](const Seen& s) { return s.command == "echo"; });
  ASSERT_NE(size_call, calls.end());
  ASSERT_NE(echo_call, calls.end());
  std::map<std::string, std::string> size_headers(size_call->headers.begin(), size_call->headers.end());
  // Here both values name bytes. For echo the host's own value, which comes first, is the JSON
  // type, so the body must count as text although the page named bytes after it.
  EXPECT_EQ(size_headers["content-type"], "application/octet-stream, application/octet-stream");
  EXPECT_TRUE(size_call->raw_bytes);
  EXPECT_EQ(size_call->body, "\x01\x02\x03");
  EXPECT_FALSE(echo_call->raw_bytes);
}

TEST_F(ShellBridgeTest, RejectionsComeAsJsonOrAsText) {
  Json json = js("return await window.__TARNWICK_HOST__.invoke('reject_json', '{}')");
  // Both kinds of refusal carry status 400; the content type is what tells the page whether the
  // body is a JSON error or plain text.
  EXPECT_EQ(json["status"], 400);
  EXPECT_EQ(json["contentType"], "application/json");
  EXPECT_EQ(json["body"], R"({"code":"io","message":"The disk said no.","recoverable":true})");
  Json text = js("return await window.__TARNWICK_HOST__.invoke('reject_text', '{}')");
  EXPECT_EQ(text["status"], 400);
  EXPECT_EQ(text["contentType"], "text/plain; charset=utf-8");
  EXPECT_EQ(text["body"], "invalid args `projectId` for command `open_project`: nope");
}

TEST_F(ShellBridgeTest, AThousandFramesArriveInOrderThenTheEnd) {
  // The page picks the channel's id, 77, and listens before it makes the call, so that the first
  // frame cannot slip by. The answer alone is no sign that the frames are complete, so the script
  // polls until the end message is there.
  Json result = js(R"(
    const host = window.__TARNWICK_HOST__;
    const frames = [];
    let end = null;
    const stop = host.onMessage((m) => {
      if (m.id !== 77) return;
      if (m.kind === "channel") frames.push([m.index, m.payload]);
      if (m.kind === "channelEnd") end = m;
    });
    const answer = await host.invoke("frames", JSON.stringify({ onEvent: { __channel: 77 }, count: 1000 }));
    await new Promise((resolve) => { const check = () => (end ? resolve() : setTimeout(check, 5)); check(); });
    stop();
    return { status: answer.status, frames, end };
  )");
  EXPECT_EQ(result["status"], 200);
  // Fatal, because the loop below indexes a thousand frames.
  ASSERT_EQ(result["frames"].size(), 1000u);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(result["frames"][i], Json::array({i, i * 2})) << i;
  }
  EXPECT_EQ(result["end"], Json::parse(R"({"kind":"channelEnd","id":77,"count":1000})"));
}

TEST_F(ShellBridgeTest, EventsReachThePageOnlyWhileItListens) {
  // The same event is emitted three times, with n = 1 before listening, 2 while listening and 3
  // after unlistening; n = 2 alone may arrive. The settling after each emit gives a wrongly sent
  // event the time to show up.
  Json result = js(R"(
    const host = window.__TARNWICK_HOST__;
    const events = [];
    host.onMessage((m) => { if (m.kind === "event") events.push(m); });
    const emit = (n) => host.invoke("emit", JSON.stringify({ event: "tarnwick://test", payload: { n } }));
    // A round trip and a macrotask: whatever was pushed before has arrived.
    const settle = async () => { await host.invoke("echo", "1"); await new Promise((r) => setTimeout(r, 50)); };
    await emit(1);
    await settle();
    const before = events.length;
    const listened = await host.invoke("plugin:event|listen", JSON.stringify({ event: "tarnwick://test" }));
    await emit(2);
    await settle();
    const eventId = JSON.parse(listened.body);
    await host.invoke("plugin:event|unlisten", JSON.stringify({ event: "tarnwick://test", eventId }));
    await emit(3);
    await settle();
    return { before, listened: listened.status, events };
  )");
  EXPECT_EQ(result["before"], 0);
  EXPECT_EQ(result["listened"], 200);
  EXPECT_EQ(result["events"], Json::parse(R"([{"kind":"event","event":"tarnwick://test","payload":{"n":2}}])"));
}

TEST_F(ShellBridgeTest, ANewDocumentStartsWithoutTheOldListeners) {
  js("await window.__TARNWICK_HOST__.invoke('plugin:event|listen', JSON.stringify({ event: 'tarnwick://test' }))");
  // A second load after the one in SetUp: the listener belongs to the document that this one
  // replaces, and the new page does not listen before the event is emitted.
  load(shell_->web_view(), std::string(config::kEmbeddedOrigin) + "/index.html");
  Json result = js(R"(
    const host = window.__TARNWICK_HOST__;
    const events = [];
    host.onMessage((m) => events.push(m));
    await host.invoke("emit", JSON.stringify({ event: "tarnwick://test", payload: 1 }));
    await host.invoke("echo", "1");
    await new Promise((r) => setTimeout(r, 50));
    return events;
  )");
  EXPECT_EQ(result, Json::array());
}

TEST_F(ShellBridgeTest, PluginNamesTheShellDoesNotOfferAreNotFound) {
  Json answer = js("return await window.__TARNWICK_HOST__.invoke('plugin:updater|check', '{}')");
  EXPECT_EQ(answer["status"], 400);
  EXPECT_EQ(answer["body"], "Command plugin:updater|check not found");
  // The answer reads like that for an unknown command, but the shell gives it by itself: names
  // under plugin: that it does not offer must not reach the command layer.
  std::vector<std::string> commands = seen_commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "plugin:updater|check"), 0);
}

TEST_F(ShellBridgeTest, TheWindowStaysOnThePageAndWebLinksGoToTheSystem) {
  // The opener is shared by the suite, so addresses from earlier tests may be in it; just those
  // after this count are compared.
  size_t opened_before = opener_->opened().size();
  Json result = js(R"(
    const settle = () => new Promise((r) => setTimeout(r, 300));
    const tries = {};
    location.href = "file:///etc/passwd"; await settle();
    location.href = "data:text/html,<p>taken</p>"; await settle();
    location.href = "https://example.com/docs"; await settle();
    tries.openWeb = window.open("https://example.com/new") === null;
    tries.openOwn = window.open("/index.html") === null;
    tries.openFile = window.open("file:///etc/hosts") === null;
    const link = document.createElement("a");
    link.href = "mailto:someone@example.com";
    link.target = "_blank";
    document.body.append(link);
    link.click();
    await settle();
    tries.stayed = location.href;
    return tries;
  )");
  EXPECT_EQ(result["stayed"], std::string(config::kEmbeddedOrigin) + "/index.html");
  EXPECT_EQ(result["openWeb"], true);
  EXPECT_EQ(result["openOwn"], true);
  EXPECT_EQ(result["openFile"], true);
  // Waits for three addresses, after which the exact comparison below also catches a fourth. The
  // file: and data: addresses and the window's own page must not be among them: those are refused
  // without being handed to the system.
  ASSERT_TRUE(run_until([&] { return opener_->opened().size() >= opened_before + 3; }))
      << ::testing::PrintToString(opener_->opened());
  std::vector<std::string> opened = opener_->opened();
  std::vector<std::string> latest(opened.begin() + opened_before, opened.end());
  EXPECT_EQ(latest, (std::vector<std::string>{"https://example.com/docs", "https://example.com/new",
                                              "mailto:someone@example.com"}));
  // Still the same document: the host is there and answers.
  EXPECT_EQ(js("return (await window.__TARNWICK_HOST__.invoke('echo', '2')).body"), "2");
}

TEST_F(ShellBridgeTest, APageOfAnotherOriginGetsNoHostAndNoAnswer) {
  // A second view on the same web context and host script, showing a page
  // of another origin.
  webkit_web_context_register_uri_scheme(
      shell_->web_context(), "tarnwick-test",
      [](WebKitURISchemeRequest* request, gpointer) {
        // Static, because the stream reads from this memory without copying it and may do so after
        // the callback has returned. The length leaves out the closing null byte.
        static const char kPage[] = "<!doctype html><p>elsewhere</p>";
        GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
        webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
        g_object_unref(stream);
      },
      nullptr, nullptr);
  // Sharing the content manager means that the host script is registered for this view too, so
  // what keeps the host out must be the page's origin and not a missing script.
  WebKitWebView* other = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell_->web_context(),
                                                      "user-content-manager", shell_->user_content_manager(), nullptr));
  // A new widget has a floating reference and this one is put in no container, so the test takes
  // the reference over and drops it at the end.
  g_object_ref_sink(other);
  load(other, "tarnwick-test://elsewhere/");
  EXPECT_EQ(js("return typeof window.__TARNWICK_HOST__", other), "undefined");
  Json answer = js(R"(
    try {
      const response = await fetch("ipc://localhost/echo", { method: "POST", body: "{}" });
      return { status: response.status, body: await response.text() };
    } catch (error) {
      return { refused: String(error) };
    })",
                   other);
  // Two outcomes count as a refusal: the web engine fails the fetch, or the shell answers 403. In
  // either case the command must not have reached the handler, which the count below shows.
  EXPECT_TRUE(answer.contains("refused") || answer["status"] == 403) << answer.dump();
  std::vector<std::string> commands = seen_commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "echo"), 0);
  g_object_unref(other);
}

// The file dialog GTK shows for the page's open dialog, once it is up.
GtkFileChooser* shown_file_dialog() {
  // Stays null while no such dialog is visible, so that callers can poll. Should there be several,
  // the last in GTK's list is given; the tests close each dialog before they open the next.
  GtkFileChooser* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
      found = GTK_FILE_CHOOSER(w->data);
    }
  }
  // Frees the list alone; the windows in it belong to GTK.
  g_list_free(windows);
  return found;
}

TEST_F(ShellBridgeTest, TheOpenDialogAnswersThePickedFileOrNothing) {
  const std::filesystem::path picked = *data_ / "project" / "picked.txt";
  { std::ofstream(picked) << "picked"; }
  auto open_and = [&](const std::function<void(GtkFileChooser*)>& choose) {
    // The promise is stored on the window and not returned. run_js would wait for a returned one,
    // and it cannot settle before the dialog is answered, which happens further down on this same
    // thread.
    js("window.__dialog = window.__TARNWICK_HOST__.invoke('plugin:dialog|open',"
       "  JSON.stringify({ options: { title: 'Pick one' } }))");
    GtkFileChooser* dialog = nullptr;
    EXPECT_TRUE(run_until([&] { return (dialog = shown_file_dialog()) != nullptr; }));
    if (dialog == nullptr) return Json();
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Pick one");
    choose(dialog);
    // Picks up the stored promise, which settles once the dialog has been answered.
    return js("return await window.__dialog");
  };
  Json accepted = open_and([&](GtkFileChooser* dialog) {
    gtk_file_chooser_set_filename(dialog, picked.c_str());
    // The chooser selects the file once it has read the folder.
    EXPECT_TRUE(run_until([&] {
      GCharPtr chosen(gtk_file_chooser_get_filename(dialog));
      return chosen && picked == chosen.get();
    }));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  });
  EXPECT_EQ(accepted["status"], 200);
  // The path comes back as a JSON string, quotes included.
  EXPECT_EQ(accepted["body"], support::dump_json(Json(picked.string())));
  Json cancelled =
      open_and([](GtkFileChooser* dialog) { gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL); });
  // Closing the dialog without a choice is an ordinary answer, status 200 with null, and not a
  // refusal.
  EXPECT_EQ(cancelled["status"], 200);
  EXPECT_EQ(cancelled["body"], "null");
}

// Create project, Locate folder… and Attach: left to itself the chooser
// opens on its recent files, where a typed path only completes and Select
// stays off; it opens in a folder instead.
TEST_F(ShellBridgeTest, TheChoosersOpenInTheHomeFolderOrBesideTheFolderBeingLocated) {
  std::filesystem::create_directories(*data_ / "work");
  // The chooser's folder is compared as text, so symbolic links in the temporary folder's path are
  // resolved first.
  const std::filesystem::path work = std::filesystem::canonical(*data_ / "work");
  struct Case {
    const char* name;
    std::string options;  // the page's dialog options
    std::filesystem::path opens;
  };
  // Without a defaultPath the home folder is expected. A defaultPath that exists is opened itself,
  // and for one that is gone, such as work/gone, the folder above it.
  const Case cases[] = {
      {"attach: files", R"({"title":"Attach files","multiple":true})", g_get_home_dir()},
      {"create project: a folder", R"({"title":"Create a Tarnwick project","directory":true})", g_get_home_dir()},
      {"locate folder: beside a moved project",
       R"({"title":"Locate the Tarnwick project folder","directory":true,"defaultPath":)" +
           support::dump_json(Json(work.string())) + "}",
       work},
      {"locate folder: the folder that held it is gone too",
       R"({"title":"Locate the Tarnwick project folder","directory":true,"defaultPath":)" +
           support::dump_json(Json((work / "gone").string())) + "}",
       work},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    js("window.__dialog = window.__TARNWICK_HOST__.invoke('plugin:dialog|open', JSON.stringify({ options: " +
       c.options + " }))");
    GtkFileChooser* dialog = nullptr;
    // Fatal, because the lines below use the dialog.
    ASSERT_TRUE(run_until([&] { return (dialog = shown_file_dialog()) != nullptr; }));
    // The chooser first looks the folder up, in the background; until that
    // answers it still shows its recent files.
    std::string shown;
    EXPECT_TRUE(run_until([&] {
      GCharPtr folder(gtk_file_chooser_get_current_folder(dialog));
      shown = folder ? folder.get() : "(no folder: the recent files)";
      return shown == c.opens.string();
    })) << shown;
    // With this variable set to a file name, a picture of the screen is taken for each case, to
    // look at; an ordinary run skips it.
    if (const char* shot = g_getenv("TARNWICK_CHOOSER_SHOT")) {
      EXPECT_EQ(std::system((std::string("import -window root '") + shot + "'").c_str()), 0);
    }
    // Each case closes its dialog, or shown_file_dialog could find the old one in the next case.
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    EXPECT_EQ(js("return await window.__dialog")["body"], "null");
  }
}

TEST_F(ShellBridgeTest, TheWindowKeepsItsMinimumSize) {
  GtkWindow* window = shell_->window();
  gtk_window_resize(window, 300, 200);
  // Lets GTK work off the events of the resize before the size is read.
  run_until([] { return !gtk_events_pending(); });
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  EXPECT_GE(width, config::kWindow.min_width);
  EXPECT_GE(height, config::kWindow.min_height);
  // The window is shared with the tests that follow, so its usual size is put back.
  gtk_window_resize(window, config::kWindow.width, config::kWindow.height);
}

// Last: nothing any test did made the policy refuse anything. Then a
// refusal is provoked, to show that both watches would have seen one.
TEST_F(ShellBridgeTest, ZZNothingWasRefusedByThePolicy) {
  // This list belongs to the document loaded for this test. The output searched below goes back to
  // the start of the program and so covers the documents of the earlier tests as well.
  EXPECT_EQ(js("return window.__violations"), Json::array());
  EXPECT_EQ(output_watch.text().find("Refused to"), std::string::npos) << output_watch.text();

  // An inline script added by another script is something the page's policy refuses, so both
  // watches must report it and the script must not run.
  js("const inline = document.createElement('script'); inline.textContent = 'window.ran = 1';"
     "document.head.append(inline);");
  ASSERT_TRUE(run_until([&] { return js("return window.__violations.length") == 1; }));
  EXPECT_EQ(js("return window.ran ?? null"), nullptr);
  // Waited for, because the line comes from another process and through the pipe, and may arrive
  // after the page's own event.
  EXPECT_TRUE(run_until([&] { return output_watch.text().find("Refused to") != std::string::npos; }));
}

// A development build loads its page from a local server on a port. The
// host object must reach that page (the user script's pattern carries no
// port), and only that page: one from the same host on another port gets
// none.
TEST(DevServerBridgeTest, ThePageOfALoopbackServerOnAPortGetsTheHostAndCalls) {
  auto serve_page = [](const web_host::HttpRequest&) {
    return web_host::HttpResponse{200, "text/html", {}, "<!doctype html><title>dev</title><p>dev server</p>"};
  };
  // Port 0 lets the system pick a free port, so the real one is asked for after start().
  web_host::HttpServer server(0, serve_page);
  web_host::HttpServer elsewhere(0, serve_page);
  std::string error;
  ASSERT_TRUE(server.start(error)) << error;
  ASSERT_TRUE(elsewhere.start(error)) << error;
  const std::string origin = "http://localhost:" + std::to_string(server.port());

  // The shell's handler refers to this mutex and to the list below; both are declared before the
  // shell and so are destroyed after it.
  std::mutex mutex;
  std::vector<std::string> calls;
  GtkShellOptions options;
  options.application_id = "io.tarnwick.desktop.test";
  options.product_name = "Tarnwick";
  options.title = "Tarnwick";
  options.app_scheme = std::string(config::kAppScheme);
  // Carries the port, unlike the user script's pattern, so the port has to be compared against
  // this origin elsewhere.
  options.app_origin = origin;
  options.start_url = origin + "/";
  options.host_script = std::string(desktop::host_script());
  options.attachment_base = std::string(config::kAttachmentBase);
  options.opener = std::make_shared<RecordingOpener>();
  options.invoke = [&](Application&, Request& request) {
    // The page served here calls nothing by itself; any command but echo would be answered as not
    // found.
    if (request.command != "echo") return false;
    {
      std::lock_guard lock(mutex);
      calls.push_back(request.body);
    }
    request.responder->resolve(request.body);
    return true;
  };
  GtkShell shell(std::move(options));
  ASSERT_TRUE(shell.create_window().ok());
  shell.load_start_page();
  ASSERT_TRUE(
      run_until([&] { return run_js(shell.web_view(), "return typeof window.__TARNWICK_HOST__") == "object"; }));
  Json answer = run_js(shell.web_view(), "return await window.__TARNWICK_HOST__.invoke('echo', '{\"dev\":1}')");
  EXPECT_EQ(answer["status"], 200);
  EXPECT_EQ(answer["body"], R"({"dev":1})");
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(calls, std::vector<std::string>{R"({"dev":1})"});
  }

  WebKitWebView* other = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.web_context(),
                                                      "user-content-manager", shell.user_content_manager(), nullptr));
  g_object_ref_sink(other);
  load(other, "http://localhost:" + std::to_string(elsewhere.port()) + "/");
  // Shows that the second page did load; otherwise the missing host below would prove nothing.
  EXPECT_EQ(run_js(other, "return location.pathname"), "/");
  EXPECT_EQ(run_js(other, "return typeof window.__TARNWICK_HOST__"), "undefined");
  g_object_unref(other);

  // The shell is brought to its quit before the servers stop, so that its page does not lose its
  // server while still in use.
  shell.quit(0);
  EXPECT_TRUE(run_until([&] { return shell.quitting(); }));
  server.stop();
  elsewhere.stop();
}

}  // namespace
}  // namespace tarnwick::shell

int main(int argc, char** argv) {
  // Comes first, so that output from the tests and from the web processes started later goes
  // through the pipe.
  tarnwick::shell::output_watch.start();
  ::testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display: run under xvfb-run\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
