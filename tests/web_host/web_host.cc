/*
 * Runs the desktop's command layer behind a local HTTP server and lets a test driver steer it.
 * Connection threads enter at handle(); dispatch() queues a call as a job, run() executes the jobs
 * on its own thread, and finish() settles the promise the connection waits on. Messages pass
 * through deliver() and publish() into a numbered list that the driver polls. Queues, logs and
 * scripted behaviour share mutex_; main_wake_ wakes run(), changed_ wakes polls and held answers.
 * run() sets up the core before it listens, and settles waiting calls before it stops the server.
 */
#include "web_host.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "app_state/app_state.h"
#include "config/app_config.h"
#include "core/attachment_scheme/attachment_request.h"
#include "core/attachment_scheme/serve.h"
#include "core/error/error.h"
#include "core/project/project.h"
#include "core/storage/atomic_write.h"
#include "core/storage/new_ticket.h"
#include "core/ticket/vocabulary.h"
#include "desktop/embedded_assets.h"
#include "lib/invoke.h"
#include "lib/setup.h"
#include "platform/data_folder.h"
#include "shell/assets.h"
#include "shell/menu.h"
#include "support/clock.h"
#include "support/json_reader.h"
#include "support/time.h"
#include "update/check_record.h"
#include "update/update_path.h"

namespace tarnwick::web_host {
namespace {

using core::error::AppError;
using support::Json;

constexpr std::string_view kCallPrefix = "/call/";
constexpr std::string_view kControlPrefix = "/control/";
constexpr std::string_view kAttachmentPrefix = "/attachment/";
// Upper bound in milliseconds for a /messages poll and for a delayed answer; larger orders are
// clamped to it.
constexpr int kLongestWaitMs = 30000;
// Larger arguments are logged by their size alone.
constexpr size_t kLargestLoggedBody = 64 * 1024;

HttpResponse json_response(const Json& value, int status = 200) {
  return {status, "application/json", {}, support::dump_json(value)};
}

HttpResponse refusal(int status, std::string text) {
  return {status, "text/plain; charset=utf-8", {}, std::move(text)};
}

// What an answer's body reads as in the call log: its JSON, else its text.
Json logged_body(const std::string& body) {
  std::optional<Json> parsed = support::parse_json(body);
  return parsed ? *parsed : Json(body);
}

// A ticket file no reader takes: the listing shows it as a degraded row.
constexpr std::string_view kDegradedTicket = "---\ntitle: [this front matter never closes\n";

// The transport's own headers, which the page never sent.
bool transport_header(std::string_view name) {
  // Names are matched exactly in lower case, which works because the server lower-cases header
  // names as it reads them. A name listed here is not passed on to the command.
  for (std::string_view own : {"host", "connection", "content-length", "user-agent", "accept", "accept-encoding",
                               "accept-language", "sec-fetch-mode", "transfer-encoding", "keep-alive"}) {
    if (name == own) return true;
  }
  return false;
}

}  // namespace

// ---- Hand-offs and the scripted updater, as the controls read them ---------

namespace {

// [{"kind": "web" | "open" | "reveal", "target"}], in order.
Json handoff_record(const testing::RecordingHandoff& handoff) {
  Json handed = Json::array();
  for (const testing::RecordingHandoff::Handed& one : handoff.handed()) {
    const char* kind = one.kind == testing::RecordingHandoff::Kind::kWeb    ? "web"
                       : one.kind == testing::RecordingHandoff::Kind::kOpen ? "open"
                                                                            : "reveal";
    handed.push_back({{"kind", kind}, {"target", one.target}});
  }
  return handed;
}

// Throws on a word that parse_update_fault() does not know and on a value that is no string;
// control() turns the exception into a 400 that carries this text.
update::UpdateFault fault_named(const Json& name) {
  std::optional<update::UpdateFault> fault =
      name.is_string() ? update::parse_update_fault(name.get<std::string>()) : std::nullopt;
  if (!fault) throw std::invalid_argument("not an update fault: " + name.dump());
  return *fault;
}

// Null stands for no fault and becomes std::monostate; any other value has to be a fault word.
update::StepOutcome step_of(const Json& value) {
  if (value.is_null()) return std::monostate();
  return fault_named(value);
}

// {check, download: {chunks, fault}, install}; a member left out keeps its
// script. Throws on a member of the wrong shape.
void script_updater(testing::ScriptedUpdater& updater, const Json& order) {
  // A null check answers with no release, an object with a release that must have a version, and
  // any other value is read as a fault word.
  if (order.contains("check")) {
    const Json& check = order["check"];
    if (check.is_null()) {
      updater.answer_checks(std::optional<update::Release>());
    } else if (check.is_object()) {
      update::Release release;
      release.version = check.at("version").get<std::string>();
      if (check.contains("date") && check["date"].is_string()) release.date = check["date"].get<std::string>();
      if (check.contains("notes") && check["notes"].is_string()) release.notes = check["notes"].get<std::string>();
      updater.answer_checks(std::optional<update::Release>(std::move(release)));
    } else {
      updater.answer_checks(fault_named(check));
    }
  }
  if (order.contains("download")) {
    const Json& download = order["download"];
    std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> chunks;
    // A chunk is an array of two, the second null when the total is unknown: [[10, 100], [20,
    // null]] gives (10, 100) and (20, none). at() throws on a shorter array.
    for (const Json& chunk : download.value("chunks", Json::array())) {
      std::optional<std::uint64_t> total;
      if (!chunk.at(1).is_null()) total = chunk.at(1).get<std::uint64_t>();
      chunks.emplace_back(chunk.at(0).get<std::uint64_t>(), total);
    }
    updater.script_download(std::move(chunks), step_of(download.value("fault", Json())));
  }
  if (order.contains("install")) updater.script_install(step_of(order["install"]));
}

Json updater_record(const testing::ScriptedUpdater& updater) {
  return {{"checks", updater.check_calls.load()},
          {"downloads", updater.download_calls.load()},
          {"installs", updater.install_calls.load()}};
}

}  // namespace

// ---- The host --------------------------------------------------------------

WebHost::WebHost(Options options) : options_(std::move(options)) {}

WebHost::~WebHost() = default;

// Sets the core up, listens, then works as the main loop on the calling thread until stop().
// Returns 101 when the setup fails, 1 when the server cannot listen, and otherwise exit_status_,
// which quit() sets. The server starts last because its connection threads use core_ and view_
// from the first request on.
int WebHost::run(const std::function<void(std::uint16_t port)>& listening) {
  data_folder_ = options_.work_folder / "data";
  std::filesystem::create_directories(options_.work_folder / "projects");
  // The handler reads core_ through this at each call, since the pointer is not yet assigned while
  // the core is being constructed.
  core_ = std::make_unique<shell::ShellCore>(
      *this, [this](shell::Request& request) { return lib::invoke_handler(*core_, request); });
  core_->dialog_broker().set_presenter(this);

  const std::string xdg = data_folder_.string();
  // Sends the data folder into the work folder and hides any TARNWICK_DATA_DIR of the real
  // environment; other names are looked up as usual. The string is captured by value, so the
  // returned pointer stays good as long as the function object that gave it, even after run() has
  // left this scope.
  platform::EnvironmentLookup environment = [xdg](const char* name) -> const char* {
    if (std::string_view(name) == "XDG_DATA_HOME") return xdg.c_str();
    if (std::string_view(name) == "TARNWICK_DATA_DIR") return nullptr;
    return std::getenv(name);
  };
  auto services = std::make_shared<lib::SystemServices>(lib::real_system_services());
  services->repository_url = std::string(config::build_settings().repository_url);
  services->download_page_url = std::string(config::build_settings().download_page_url);
  services->handoff = &handoff_;
  services->environment = environment;
  core_->states().manage<lib::SystemServices>(services);
  if (options_.scripted_updater) {
    // Registered before the setup's own, which then stands aside.
    updater_ = std::make_shared<testing::ScriptedUpdater>();
    // Its last check is kept in the data folder as the desktop keeps it, so
    // that a host started again on the same work folder is a later start.
    Result<std::filesystem::path> data = platform::application_data_folder(environment);
    // If the data folder cannot be worked out, the record gets an empty path instead of one
    // outside the work folder.
    core_->states().manage<update::UpdatePath>(std::make_shared<update::UpdatePath>(
        std::string(config::kIdentity.version), std::make_shared<support::SystemClock>(), updater_,
        data.ok() ? *data / update::kCheckRecordFileName : std::filesystem::path()));
  }
  lib::SetupSettings settings;
  settings.version = std::string(config::kIdentity.version);
  if (Status set_up = lib::setup(*core_, settings, environment); !set_up.ok()) {
    std::fprintf(stderr, "web host: the setup failed: %s\n", set_up.error().debug().c_str());
    return 101;
  }
  view_ = core_->open_view(std::string(shell::kMainWindow));

  HttpServer server(options_.port, [this](const HttpRequest& request) { return handle(request); });
  std::string error;
  if (!server.start(error)) {
    std::fprintf(stderr, "web host: cannot listen: %s\n", error.c_str());
    return 1;
  }
  listening(server.port());

  for (;;) {
    std::vector<std::function<void()>> jobs;
    {
      std::unique_lock lock(mutex_);
      // The flags and the queue are tested under the lock, so a wake() that comes before the wait
      // is not lost. Clearing woken_ ahead of drain() means that a wake() during the drain causes
      // another pass.
      main_wake_.wait(lock, [this] { return stopping_ || woken_ || !jobs_.empty(); });
      // Stopping goes before queued work: the jobs stay in jobs_ and are run below, once the
      // waiting calls have been settled.
      if (stopping_) break;
      jobs.swap(jobs_);
      woken_ = false;
    }
    // mutex_ is free while jobs run, because what they set off, such as finish() or publish(),
    // locks it again.
    for (auto& job : jobs) job();
    core_->drain();
  }

  // Whatever still waits learns that the host is going.
  std::vector<std::function<void()>> left;
  {
    std::lock_guard lock(mutex_);
    // Settling the promises frees the connection threads blocked in dispatch(), which
    // server.stop() waits for. With pending_ cleared, a later finish() for one of these ids finds
    // nothing and does nothing.
    for (auto& [id, promise] : pending_) {
      promise->set_value({{500, std::string(shell::kTextType), {}, "The test host stopped"}, 0});
    }
    pending_.clear();
    left.swap(jobs_);
  }
  // Some of these may come from on_main(), whose callers wait until their job has run. The core
  // still exists here, and stopping_ keeps on_main() from queueing more.
  for (auto& job : left) job();
  changed_.notify_all();
  // The server goes first because its handlers use core_ and view_. Once its stop() returns no
  // connection is open, and the view and then the core can be released.
  server.stop();
  core_->shut_down();
  view_.reset();
  core_.reset();
  std::lock_guard lock(mutex_);
  return exit_status_;
}

// Can be called from any thread and more than once: it only raises the flag, and run() does the
// work. Both conditions are notified, main_wake_ to end the loop and changed_ to release polls and
// held answers.
void WebHost::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  main_wake_.notify_all();
  changed_.notify_all();
}

void WebHost::wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  main_wake_.notify_all();
}

void WebHost::deliver(std::uint64_t view, std::string batch) {
  (void)view;
  // The batch is split so that the numbering counts messages and not batches: a batch of three
  // moves the next index on by 3. The ordered parse keeps each message's members in the order they
  // were sent. A batch that is not a JSON array is dropped.
  std::optional<support::OrderedJson> messages = support::parse_ordered_json(batch);
  if (!messages || !messages->is_array()) return;
  for (const auto& message : *messages) publish(support::dump_json(message));
}

void WebHost::publish(std::string message) {
  {
    std::lock_guard lock(mutex_);
    // Held messages have no number yet: they are not counted in published_.size() and no poll sees
    // them until control_events() releases them.
    if (holding_messages_) {
      held_messages_.push_back(std::move(message));
      return;
    }
    published_.push_back(std::move(message));
  }
  changed_.notify_all();
}

// Hands an answer to the connection waiting in dispatch(). The entry leaves pending_ under the
// lock, so a second answer for the same id is ignored instead of setting the promise twice, which
// would throw. The message count is taken under that same lock, so it tells exactly what had been
// published by then.
void WebHost::finish(std::uint64_t call, shell::SchemeAnswer answer) {
  std::shared_ptr<std::promise<Finished>> promise;
  std::uint64_t messages = 0;
  {
    std::lock_guard lock(mutex_);
    auto found = pending_.find(call);
    if (found == pending_.end()) return;
    promise = std::move(found->second);
    pending_.erase(found);
    messages = published_.size();
  }
  promise->set_value({std::move(answer), messages});
}

void WebHost::quit(int status) {
  {
    std::lock_guard lock(mutex_);
    // Stored before stop(), so that run(), which reads it last, returns this status.
    exit_status_ = status;
  }
  stop();
}

Result<shell::Menu> WebHost::default_menu() { return shell::default_menu(config::kIdentity.product_name); }

Status WebHost::install_menu(const shell::Menu& menu) {
  (void)menu;
  return {};
}

// Nothing is scaled here; the factor is recorded for the zoom control, oldest first.
Status WebHost::set_zoom_factor(std::uint64_t view, double factor) {
  (void)view;
  std::lock_guard lock(mutex_);
  zoom_.push_back(factor);
  return {};
}

// Answers at once from the queue that the dialog control fills, using up one entry per dialog. A
// queued null and an empty queue both end in an answer without entries. mutex_ is released first,
// so that the broker's code does not run under it.
void WebHost::present(std::uint64_t ticket, const shell::DialogRequest& request) {
  std::optional<std::vector<std::string>> chosen;
  {
    std::lock_guard lock(mutex_);
    dialogs_.push_back({{"title", request.title}, {"folders", request.folders}, {"multiple", request.multiple}});
    if (!dialog_answers_.empty()) {
      chosen = std::move(dialog_answers_.front());
      dialog_answers_.pop_front();
    }
  }
  // No answer queued: the user cancelled.
  std::vector<shell::DialogEntry> entries;
  for (const std::string& path : chosen.value_or(std::vector<std::string>{})) {
    entries.push_back({path, "file://" + path});
  }
  core_->dialog_broker().answer(ticket, std::move(entries));
}

// Runs the job on the thread that is in run() and waits for it, so that thread must not call this:
// it would wait for itself. Once stopping_ is set the job is not run at all; one queued earlier is
// still run during the shutdown, so its caller's wait ends.
void WebHost::on_main(std::function<void()> job) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    jobs_.push_back([job = std::move(job), done] {
      job();
      done->set_value();
    });
  }
  main_wake_.notify_all();
  finished.wait();
}

// Queues a command for run() and blocks until finish() or the shutdown settles the promise, so it
// must not be called on the thread in run(). seed() uses it directly, which keeps its
// create_project out of the call log and clear of the hold and delay rules, though a queued fault
// or a scripted answer for that command still applies.
WebHost::Finished WebHost::dispatch(shell::Request request) {
  auto promise = std::make_shared<std::promise<Finished>>();
  std::future<Finished> answer = promise->get_future();
  std::uint64_t id = 0;
  std::optional<std::string> fault;
  std::optional<std::string> scripted_answer;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return {{500, std::string(shell::kTextType), {}, "The test host stopped"}, 0};
    id = next_call_++;
    pending_.emplace(id, promise);
    // A fault is used up by one call and goes before a scripted answer, which stays until it is
    // removed. With one of each for a command, the first call fails and the second gets the
    // scripted answer.
    auto queued = faults_.find(request.command);
    if (queued != faults_.end() && !queued->second.empty()) {
      fault = std::move(queued->second.front());
      queued->second.pop_front();
    } else if (auto scripted = scripted_answers_.find(request.command); scripted != scripted_answers_.end()) {
      scripted_answer = scripted->second;
    }
  }
  request.view = view_;
  request.responder = core_->responder_for(id);
  // A job is a std::function and has to be copyable. Sharing the request lets the job be copied
  // while the request itself is moved out only once, when the job runs.
  auto shared = std::make_shared<shell::Request>(std::move(request));
  {
    // The call was entered in pending_ under the earlier lock, so even if run() shuts down between
    // the two and never sees this job, the promise is settled and get() below returns.
    std::lock_guard lock(mutex_);
    jobs_.push_back([this, shared, fault, scripted_answer] {
      if (fault) {
        shared->responder->reject_json(*fault);
        shared->responder.reset();
        return;
      }
      if (scripted_answer) {
        shared->responder->resolve(*scripted_answer);
        shared->responder.reset();
        return;
      }
      core_->dispatch(std::move(*shared));
    });
  }
  main_wake_.notify_all();
  return answer.get();
}

// Runs on a connection thread. Calls, messages, attachments and controls are tried first, and any
// other path is taken as a page asset. The command name is percent-decoded, while a control's name
// is compared as it stands. HEAD is let through for assets because the server leaves the body out
// by itself.
HttpResponse WebHost::handle(const HttpRequest& request) {
  const std::string& path = request.path;
  if (path.starts_with(kCallPrefix)) {
    if (request.method != "POST") return refusal(405, "Calls are posted");
    std::optional<std::string> command = core::attachment_scheme::percent_decoded(path.substr(kCallPrefix.size()));
    if (!command || command->empty()) return refusal(400, "No command named");
    return call(request, *command);
  }
  if (path == "/messages") return messages(request);
  if (path.starts_with(kAttachmentPrefix)) return attachment(request);
  if (path.starts_with(kControlPrefix)) return control(request, path.substr(kControlPrefix.size()));
  if (request.method != "GET" && request.method != "HEAD") return refusal(405, "The page is only read");
  shell::AssetAnswer asset = shell::answer_asset(desktop::page_assets(), path, config::kContentSecurityPolicy);
  return {asset.status, asset.media_type, asset.headers, std::string(asset.body)};
}

// Runs one command for the page and records it. The command itself starts without delay; a hold or
// delay rule only keeps its answer back, so messages it sends can reach the driver before the
// answer does.
HttpResponse WebHost::call(const HttpRequest& http, const std::string& command) {
  shell::Request request;
  request.command = command;
  request.raw_bytes = shell::carries_raw_bytes(http.headers);
  request.body = http.body;
  for (const auto& [name, value] : http.headers) {
    if (!transport_header(name)) request.headers.emplace_back(name, value);
  }
  Json logged = {{"command", command}};
  if (request.raw_bytes) {
    logged["arguments"] = {{"bytes", request.body.size()}};
  } else if (request.body.size() > kLargestLoggedBody) {
    logged["arguments"] = {{"size", request.body.size()}};
  } else {
    std::optional<Json> arguments = support::parse_json(request.body);
    logged["arguments"] = arguments ? *arguments : Json(request.body);
  }
  Json headers = Json::object();
  for (const auto& [name, value] : request.headers) {
    // Only these headers go into the log, though the command receives all that are not the
    // transport's.
    if (name.starts_with("x-")) headers[name] = value;
  }
  if (!headers.empty()) logged["headers"] = headers;
  const auto since = [this] {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started_).count();
  };
  logged["startedMs"] = since();

  // The request is moved away here, so everything the log needs from it has to be taken before
  // this line.
  Finished finished = dispatch(std::move(request));

  AnswerRule rule;
  {
    std::unique_lock lock(mutex_);
    // Waits while the command has a rule with hold set; clearing hold, removing the rule or
    // stopping the host lets the answer go. The rule is copied after the wait, so the order that
    // ends a hold can also set a delay: hold false with delayMs 200 sends the answer about 200 ms
    // later.
    changed_.wait(lock, [&] {
      auto found = answer_rules_.find(command);
      return stopping_ || found == answer_rules_.end() || !found->second.hold;
    });
    if (auto found = answer_rules_.find(command); found != answer_rules_.end()) rule = found->second;
  }
  if (rule.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(rule.delay_ms));

  logged["status"] = finished.answer.status;
  logged["answer"] = finished.answer.body.size() > kLargestLoggedBody ? Json{{"size", finished.answer.body.size()}}
                                                                      : logged_body(finished.answer.body);
  logged["answeredMs"] = since();
  {
    std::lock_guard lock(mutex_);
    // Entries stand in the order the answers are let go, not the order the calls began, and a call
    // still held back is not listed yet. startedMs and answeredMs, both counted from started_,
    // show the overlap.
    call_log_.push_back(std::move(logged));
  }
  HttpResponse response{finished.answer.status, finished.answer.content_type, {}, std::move(finished.answer.body)};
  // Lets the driver put answers and messages in order: a value of 7 means that the messages at
  // index 0 to 6 were published before the command answered, even if this answer was delayed
  // afterwards.
  response.headers.emplace_back("X-Harness-Messages", std::to_string(finished.messages));
  return response;
}

// A long poll: it returns at once when there are messages from index after on, and else waits up
// to wait milliseconds. With five published, after=3 gives the messages at index 3 and 4 and a
// next of 5, to be sent as the following after. When the time runs out the list is empty. Either
// number counts as 0 when it is absent or not numeric.
HttpResponse WebHost::messages(const HttpRequest& request) {
  std::uint64_t after = std::strtoull(request.query_value("after").value_or("0").c_str(), nullptr, 10);
  int wait_ms = std::atoi(request.query_value("wait").value_or("0").c_str());
  wait_ms = std::clamp(wait_ms, 0, kLongestWaitMs);
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::milliseconds(wait_ms), [&] { return stopping_ || published_.size() > after; });
  std::string body = "{\"next\":" + std::to_string(published_.size()) + ",\"messages\":[";
  for (std::uint64_t i = after; i < published_.size(); ++i) {
    // The entries are JSON text already, so they are joined with commas instead of being parsed
    // and written again.
    if (i > after) body += ",";
    body += published_[i];
  }
  body += "]}";
  return {200, "application/json", {}, std::move(body)};
}

HttpResponse WebHost::attachment(const HttpRequest& request) {
  namespace scheme = core::attachment_scheme;
  auto reply = [](const scheme::Served& served) {
    // The empty content type replaces the JSON default of HttpResponse, so an answer that names no
    // type goes out without that header. Content-Type moves into its own field, since the server
    // writes it from there and would else send it twice.
    HttpResponse response{served.status, "", {}, served.body};
    for (const auto& [name, value] : served.headers) {
      if (name == "Content-Type") {
        response.content_type = value;
      } else if (name != "Content-Length") {  // the server counts the body itself
        response.headers.emplace_back(name, value);
      }
    }
    return response;
  };
  if (request.method != "GET") return reply(scheme::method_not_allowed());
  // The offset keeps the prefix's last slash, so "/attachment/a/b" is parsed as "/a/b".
  std::optional<scheme::AttachmentRequest> wanted =
      scheme::parse_request(request.path.substr(kAttachmentPrefix.size() - 1));
  if (!wanted) return reply(scheme::plain(404, "No such attachment"));
  std::shared_ptr<app_state::AppState> state = core_ ? core_->states().get<app_state::AppState>() : nullptr;
  if (!state) return reply(scheme::plain(500, "The workspace is not ready"));
  Result<core::model::ProjectReference> project = state->registry().find(wanted->project_id);
  if (!project.ok()) return reply(scheme::plain(scheme::status_for(project.error().code()), project.error().message()));
  std::optional<std::string> range = request.header("range");
  // The view points into range, which therefore has to live until serve() has returned.
  std::optional<std::string_view> range_view;
  if (range) range_view = *range;
  return reply(scheme::serve(project->root_path, project->key, *wanted, range_view));
}

// Makes a project through the create_project command, then writes its ticket files straight to
// disk. Members left out of the order take the defaults below; one of the wrong type throws, which
// control() answers with 400. The counts and word lists are checked first, so an order refused for
// them creates no folder and uses up no number.
Result<Json> WebHost::seed(const Json& order) {
  const std::string name = order.value("name", "Seeded project");
  const std::string key = order.value("key", "SEED");
  const int tickets = order.value("tickets", 0);
  const int degraded = order.value("degraded", 0);
  const std::string title = order.value("title", "Seeded ticket");
  if (tickets < 0 || degraded < 0 || degraded > tickets) {
    return AppError::internal("Seed: tickets and degraded must be counts, degraded at most tickets");
  }
  // Statuses and priorities given as lists go round the tickets in turn.
  std::vector<core::ticket::Status> statuses;
  std::vector<core::ticket::Priority> priorities;
  for (const Json& word : order.value("statuses", Json::array())) {
    std::optional<core::ticket::Status> status =
        word.is_string() ? core::ticket::Status::parse(word.get<std::string>()) : std::nullopt;
    if (!status) return AppError::internal("Seed: statuses must be status words");
    statuses.push_back(*status);
  }
  for (const Json& word : order.value("priorities", Json::array())) {
    std::optional<core::ticket::Priority> priority =
        word.is_string() ? core::ticket::Priority::parse(word.get<std::string>()) : std::nullopt;
    if (!priority) return AppError::internal("Seed: priorities must be priority words");
    priorities.push_back(*priority);
  }
  int number = 0;
  {
    std::lock_guard lock(mutex_);
    // One count for the whole host keeps projects with the same key in separate folders: seeding
    // SEED twice gives SEED-1 and SEED-2.
    number = ++seeded_;
  }
  std::filesystem::path root = options_.work_folder / "projects" / (key + "-" + std::to_string(number));
  std::filesystem::create_directories(root);

  shell::Request request;
  request.command = "create_project";
  Json arguments = {{"request",
                     {{"rootPath", root.string()},
                      {"name", name},
                      {"key", key},
                      {"theme", order.value("theme", std::string(core::project::kDefaultTheme))}}}};
  request.body = support::dump_json(arguments);
  Finished created = dispatch(std::move(request));
  std::optional<Json> project = support::parse_json(created.answer.body);
  if (created.answer.status != 200 || !project || !project->is_object()) {
    return AppError::internal("Seed: create_project answered " + created.answer.body);
  }
  // The tickets go under the root that the command reported, which need not be spelled like the
  // path that was sent.
  const std::string stored_root = project->value("rootPath", root.string());

  Json keys = Json::array();
  for (int i = 1; i <= tickets; ++i) {
    core::storage::NewTicket ticket;
    ticket.title = title + " " + std::to_string(i);
    // i starts at 1, hence the shift: with two statuses, tickets 1, 2 and 3 take the first, the
    // second and the first again. An empty list leaves the default of NewTicket.
    if (!statuses.empty()) ticket.status = statuses[(i - 1) % statuses.size()];
    if (!priorities.empty()) ticket.priority = priorities[(i - 1) % priorities.size()];
    TW_ASSIGN_OR_RETURN(
        core::model::TicketWrite write,
        core::storage::prepare_new_ticket(stored_root, key, ticket,
                                          support::format_rfc3339_millis(std::chrono::system_clock::now())));
    // The broken files are the last ones: with 5 tickets and degraded 2, i is above 3 for tickets
    // 4 and 5. Their keys are returned along with the others.
    const bool broken = i > tickets - degraded;
    TW_RETURN_IF_ERROR(core::storage::atomic_write("Seed", write.path, broken ? kDegradedTicket : write.text));
    keys.push_back(write.key);
  }
  return Json{{"project", *project}, {"keys", keys}};
}

// The driver's controls, by name (web/tests/harness/README.md lists them).
const std::array<WebHost::Control, 14> WebHost::kControls{{
    {"info", &WebHost::control_info},
    {"commands", &WebHost::control_commands},
    {"calls", &WebHost::control_calls},
    {"events", &WebHost::control_events},
    {"answers", &WebHost::control_answers},
    {"fail", &WebHost::control_fail},
    {"answer", &WebHost::control_answer},
    {"updater", &WebHost::control_updater},
    {"dialog", &WebHost::control_dialog},
    {"handoffs", &WebHost::control_handoffs},
    {"zoom", &WebHost::control_zoom},
    {"document", &WebHost::control_document},
    {"seed", &WebHost::control_seed},
    {"stop", &WebHost::control_stop},
}};

// Read from the table that control() searches, so the names listed and the names accepted cannot
// differ.
std::vector<std::string_view> WebHost::control_names() {
  std::vector<std::string_view> names;
  for (const Control& control : kControls) names.push_back(control.name);
  return names;
}

// Only a POST body is read. Any other method, or an empty body, gives the control an empty object,
// so each control has to cope with missing members. One that throws, for instance on a member of
// the wrong type, is answered with 400 and the exception's text.
HttpResponse WebHost::control(const HttpRequest& request, const std::string& what) {
  Json body = Json::object();
  if (request.method == "POST" && !request.body.empty()) {
    std::optional<Json> parsed = support::parse_json(request.body);
    if (!parsed || !parsed->is_object()) return refusal(400, "A control takes a JSON object");
    body = std::move(*parsed);
  }
  auto found = std::find_if(kControls.begin(), kControls.end(), [&](const Control& c) { return c.name == what; });
  if (found == kControls.end()) return refusal(404, "No control " + what);
  try {
    return (this->*found->run)(request, body);
  } catch (const std::exception& e) {
    return refusal(400, std::string("control ") + what + ": " + e.what());
  }
}

HttpResponse WebHost::control_info(const HttpRequest&, const Json&) {
  // data_folder_ is set by run() before the server listens, so it is filled by the time a control
  // can ask for it.
  return json_response({{"workFolder", options_.work_folder.string()},
                        {"dataFolder", (data_folder_ / "io.tarnwick.desktop").string()},
                        {"attachmentPath", std::string(kAttachmentPrefix)}});
}

HttpResponse WebHost::control_commands(const HttpRequest&, const Json&) {
  Json names = Json::array();
  for (const lib::Command& command : lib::command_table().commands()) names.push_back(std::string(command.name));
  return json_response(names);
}

HttpResponse WebHost::control_calls(const HttpRequest& request, const Json& body) {
  std::lock_guard lock(mutex_);
  // Clearing comes before the reply, so a POST that clears returns the empty log and not the
  // entries it dropped.
  if (request.method == "POST" && body.value("clear", false)) call_log_ = Json::array();
  return json_response(call_log_);
}

// hold makes publish() keep new messages back. release publishes them in their held order and drop
// discards them, and both end the hold. swap only reverses the held ones, a, b, c becoming c, b,
// a; the hold goes on, so a release has to follow before the driver sees them.
HttpResponse WebHost::control_events(const HttpRequest&, const Json& body) {
  const std::string action = body.value("action", "");
  {
    std::lock_guard lock(mutex_);
    if (action == "hold") {
      holding_messages_ = true;
    } else if (action == "release") {
      holding_messages_ = false;
      for (std::string& message : held_messages_) published_.push_back(std::move(message));
      held_messages_.clear();
    } else if (action == "drop") {
      holding_messages_ = false;
      held_messages_.clear();
    } else if (action == "swap") {
      std::reverse(held_messages_.begin(), held_messages_.end());
    } else {
      return refusal(400, "events: action is hold, release, drop or swap");
    }
  }
  changed_.notify_all();
  // Locked anew because the first lock ended with its block, so the counts can include messages
  // that came in between.
  std::lock_guard lock(mutex_);
  return json_response({{"held", held_messages_.size()}, {"published", published_.size()}});
}

// Replaces the command's rule as a whole: a member left out goes back to no hold or no delay, and
// an order with neither removes the rule. Answers waiting in call() are then woken to look at the
// rules again.
HttpResponse WebHost::control_answers(const HttpRequest&, const Json& body) {
  const std::string command = body.value("command", "");
  if (command.empty()) return refusal(400, "answers: name the command");
  {
    std::lock_guard lock(mutex_);
    AnswerRule& rule = answer_rules_[command];
    rule.hold = body.value("hold", false);
    rule.delay_ms = std::clamp(body.value("delayMs", 0), 0, kLongestWaitMs);
    if (!rule.hold && rule.delay_ms == 0) answer_rules_.erase(command);
  }
  changed_.notify_all();
  return json_response(Json::object());
}

// Queues one failure for the command; several posts make several failures, used in the order they
// came. The error is built and written as JSON here, so an unknown code is refused now and not
// when the call arrives.
HttpResponse WebHost::control_fail(const HttpRequest&, const Json& body) {
  const std::string command = body.value("command", "");
  // The conditional yields a temporary copy, which the reference keeps alive to the end of the
  // function.
  const Json& error = body.contains("error") ? body["error"] : Json();
  std::optional<core::error::ErrorCode> code =
      error.is_object() ? core::error::parse_error_code(error.value("code", "")) : std::nullopt;
  if (command.empty() || !code) return refusal(400, "fail: name the command and an error with a known code");
  AppError fault(*code, error.value("message", ""), error.value("recoverable", true));
  if (error.contains("context") && error["context"].is_object()) {
    for (const auto& [name, value] : error["context"].items()) {
      // A context value that is no string is kept as its JSON text, so the number 3 becomes "3".
      fault.with_context(name, value.is_string() ? value.get<std::string>() : value.dump());
    }
  }
  std::lock_guard lock(mutex_);
  faults_[command].push_back(support::dump_json(fault.to_sorted_json()));
  return json_response(Json::object());
}

// An "answer" member sets what the command resolves to from now on, even when it is null. Leaving
// the member out removes the script, and calls reach the real command again.
HttpResponse WebHost::control_answer(const HttpRequest&, const Json& body) {
  const std::string command = body.value("command", "");
  if (command.empty()) return refusal(400, "answer: name the command");
  std::lock_guard lock(mutex_);
  if (body.contains("answer")) {
    scripted_answers_[command] = support::dump_json(body["answer"]);
  } else {
    scripted_answers_.erase(command);
  }
  return json_response(Json::object());
}

// The reply is the set of call counts for any method; a POST changes the script first. updater_
// exists only when the host was started with the scripted updater, hence the 409.
HttpResponse WebHost::control_updater(const HttpRequest& request, const Json& body) {
  if (!updater_) return refusal(409, "updater: the host was started without --scripted-updater");
  if (request.method == "POST") script_updater(*updater_, body);
  return json_response(updater_record(*updater_));
}

// A POST adds to the queue and does not replace it; each answer is null for a cancelled dialog or
// a list of paths. The reply gives the dialogs shown so far and the number of answers not yet
// used.
HttpResponse WebHost::control_dialog(const HttpRequest& request, const Json& body) {
  std::lock_guard lock(mutex_);
  if (request.method == "POST") {
    for (const Json& answer : body.value("answers", Json::array())) {
      if (answer.is_null()) {
        dialog_answers_.emplace_back(std::nullopt);
      } else {
        dialog_answers_.emplace_back(answer.get<std::vector<std::string>>());
      }
    }
  }
  return json_response({{"shown", dialogs_}, {"queued", dialog_answers_.size()}});
}

HttpResponse WebHost::control_handoffs(const HttpRequest& request, const Json& body) {
  // accept has to be a boolean; get() throws on anything else, which control() answers with 400.
  if (request.method == "POST" && body.contains("accept")) handoff_.set_accept(body["accept"].get<bool>());
  return json_response(handoff_record(handoff_));
}

HttpResponse WebHost::control_zoom(const HttpRequest&, const Json&) {
  std::lock_guard lock(mutex_);
  return json_response(zoom_);
}

// The change goes through on_main() so that the view is only touched on the thread in run(). The
// count returned is the after value for the new document's first poll: with 12 published, it
// starts at 12 and skips all that went to the old one.
HttpResponse WebHost::control_document(const HttpRequest&, const Json&) {
  // The page loaded a new document: what was sent to the old one is not for
  // it, nor are the old one's listeners and channels.
  on_main([this] { view_->new_document(); });
  std::lock_guard lock(mutex_);
  return json_response({{"messages", published_.size()}});
}

HttpResponse WebHost::control_seed(const HttpRequest&, const Json& body) {
  Result<Json> seeded = seed(body);
  // A failed seed is answered with the error as JSON, unlike refusal(), which sends plain text.
  if (!seeded.ok()) return json_response(seeded.error().to_sorted_json(), 400);
  return json_response(*seeded);
}

HttpResponse WebHost::control_stop(const HttpRequest&, const Json&) {
  // This only raises the flag, so the answer below still goes out: run() calls server.stop(),
  // which waits for this connection to finish.
  stop();
  return json_response(Json::object());
}

}  // namespace tarnwick::web_host
