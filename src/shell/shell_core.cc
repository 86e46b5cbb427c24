/*
 * Connects the program's commands, the views and the platform backend through one main queue. A
 * call enters at dispatch, which serves the shell's own commands for the main window, offers other
 * names to the handler and rejects what is left. Its answer goes back as a job on that queue,
 * which drain empties together with the message batches for the pages. The queued responders
 * answer at most once, and with 500 when destroyed unanswered. Shutting down has a fixed order:
 * queue, dialogs, states, runtime, then a limited wait for whatever still holds the application.
 */
#include "shell/shell_core.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "core/attachment_scheme/attachment_request.h"
#include "support/json.h"
#include "support/json_reader.h"
#include "support/mutex.h"

namespace tarnwick::shell {
namespace {

constexpr std::string_view kIpcPrefix = "ipc://localhost/";

// Answers one call over the transport, once, from any thread. The answer
// travels through the main queue, behind whatever the command sent before
// it; the backend finishes the call when the queue is drained.
class AnswerOnce {
 public:
  AnswerOnce(std::shared_ptr<MainQueue> queue, ShellBackend& backend, std::uint64_t call)
      : queue_(std::move(queue)), backend_(&backend), call_(call) {}

  void answer(SchemeAnswer answer) {
    // exchange sets the flag and reports its old value in one step, so of two threads answering
    // together one gets through. The 500 from a responder's destructor also stops here when an
    // answer was given before.
    if (answered_.exchange(true)) return;
    // The job captures values and not this, since the responder may be gone before it runs. The
    // backend is a plain pointer and must outlive the job.
    queue_->post([backend = backend_, call = call_, answer = std::move(answer)]() mutable {
      backend->finish(call, std::move(answer));
    });
  }

 private:
  std::shared_ptr<MainQueue> queue_;
  ShellBackend* backend_;
  const std::uint64_t call_;
  std::atomic<bool> answered_{false};
};

SchemeAnswer unanswered() { return {500, std::string(kTextType), {}, "The call ended without an answer"}; }

class QueuedResponder : public Responder {
 public:
  QueuedResponder(std::shared_ptr<MainQueue> queue, ShellBackend& backend, std::uint64_t call)
      : once_(std::move(queue), backend, call) {}
  ~QueuedResponder() override { once_.answer(unanswered()); }

  void resolve(std::string json) override { once_.answer({200, std::string(kJsonType), {}, std::move(json)}); }
  void reject_json(std::string json) override { once_.answer({400, std::string(kJsonType), {}, std::move(json)}); }
  void reject_text(std::string text) override { once_.answer({400, std::string(kTextType), {}, std::move(text)}); }

 private:
  AnswerOnce once_;
};

class QueuedSchemeResponder : public SchemeResponder {
 public:
  QueuedSchemeResponder(std::shared_ptr<MainQueue> queue, ShellBackend& backend, std::uint64_t call)
      : once_(std::move(queue), backend, call) {}
  ~QueuedSchemeResponder() override { once_.answer(unanswered()); }
  void respond(SchemeAnswer answer) override { once_.answer(std::move(answer)); }

 private:
  AnswerOnce once_;
};

// "invalid args `{key}` for command `{command}`: {reason}", as the command
// layer words it.
std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

std::string missing_key(std::string_view command, std::string_view key) {
  return invalid_args(command, key, "command " + std::string(command) + " missing required key " + std::string(key));
}

// Reads the required argument `key` of a built-in, or rejects the call with
// the command layer's text and gives nothing.
template <typename Reader>
auto read_argument(Request& request, const support::Json& args, std::string_view key, Reader reader)
    -> std::optional<typename std::invoke_result_t<Reader, const support::Json&>::value_type> {
  // An empty result means the call has already been rejected, so the caller must return without
  // answering again.
  auto found = args.find(std::string(key));
  if (found == args.end()) {
    request.responder->reject_text(missing_key(request.command, key));
    return std::nullopt;
  }
  auto read = reader(*found);
  if (!read.ok()) {
    request.responder->reject_text(invalid_args(request.command, key, read.error().message()));
    return std::nullopt;
  }
  return std::move(read).value();
}

// The arguments object of a built-in; none when the body is bytes or not an
// object (which holds no keys).
support::Json arguments_of(const Request& request) {
  // With an empty object a body that cannot be read is rejected as missing its first required key,
  // and needs no error of its own.
  if (request.raw_bytes) return support::Json::object();
  std::optional<support::Json> parsed = support::parse_json(request.body);
  if (!parsed || !parsed->is_object()) return support::Json::object();
  return std::move(*parsed);
}

}  // namespace

std::string command_not_found(std::string_view command) { return "Command " + std::string(command) + " not found"; }

std::optional<std::string> command_of_ipc_uri(std::string_view uri) {
  if (uri.substr(0, kIpcPrefix.size()) != kIpcPrefix) return std::nullopt;
  std::string_view segment = uri.substr(kIpcPrefix.size());
  segment = segment.substr(0, segment.find_first_of("?#"));
  // The '/' is looked for before decoding, so "a/b" is refused while an encoded slash, as in
  // "a%2Fb", passes this test.
  if (segment.empty() || segment.find('/') != std::string_view::npos) return std::nullopt;
  std::optional<std::string> name = core::attachment_scheme::percent_decoded(segment);
  if (!name || name->empty()) return std::nullopt;
  return name;
}

bool carries_raw_bytes(const std::vector<std::pair<std::string, std::string>>& headers) {
  auto found = std::find_if(headers.begin(), headers.end(), [](const auto& h) { return h.first == "content-type"; });
  if (found == headers.end()) return false;
  std::string_view value = found->second;
  // Cuts off parameters and further values: "Application/Octet-Stream; x=1" becomes
  // "Application/Octet-Stream", which matches below because its letters are lowered.
  value = value.substr(0, value.find_first_of(",;"));
  // The white space HTTP allows around a value.
  size_t start = value.find_first_not_of(" \t");
  // For an empty or blank value start is npos, and the substr below would throw.
  if (start == std::string_view::npos) return false;
  value = value.substr(start, value.find_last_not_of(" \t") - start + 1);
  constexpr std::string_view kBytes = "application/octet-stream";
  return value.size() == kBytes.size() && std::equal(value.begin(), value.end(), kBytes.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

// The wake function keeps a reference to the backend, which must outlive its use by the queue. The
// broker shares ownership of the queue and is given the id of the thread that runs this
// constructor.
ShellCore::ShellCore(ShellBackend& backend, InvokeHandler handler, std::chrono::milliseconds hold_limit)
    : backend_(backend),
      handler_(std::move(handler)),
      queue_(std::make_shared<MainQueue>([&backend] { backend.wake(); })),
      dialogs_(std::make_shared<DialogBroker>(
          [queue = queue_](std::function<void()> job) { return queue->post(std::move(job)); },
          std::this_thread::get_id())),
      hold_limit_(hold_limit) {}

ShellCore::~ShellCore() { shut_down(); }

void ShellCore::emit(const std::string& event, std::string payload_json) {
  // The payload is put into the message unparsed, so a bad one would spoil the whole batch it
  // travels in.
  if (queue_->closed() || !is_json_value(payload_json)) return;
  // Copied so that the views are called without views_mutex_ held; the shared pointers keep them
  // alive if close_view runs meanwhile.
  std::vector<std::shared_ptr<PageView>> views;
  {
    support::MutexLock lock(views_mutex_);
    for (const auto& [id, view] : views_) views.push_back(view);
  }
  for (const auto& view : views) view->emit(event, payload_json);
}

void ShellCore::post_to_main(std::function<void()> job) { queue_->post(std::move(job)); }

// Counts one more holder and returns a handle whose deleter counts it down again. The handle's
// pointer is null, so testing it tells nothing, but a shared_ptr runs its deleter for a null
// pointer too when the last copy goes. The deleter shares ownership of the counter, so a handle
// may outlive the ShellCore.
std::shared_ptr<void> ShellCore::hold() {
  {
    support::MutexLock lock(holds_->mutex);
    ++holds_->kept;
  }
  return std::shared_ptr<void>(nullptr, [holds = holds_](void*) {
    support::MutexLock lock(holds->mutex);
    --holds->kept;
    holds->let_go.notify_all();
  });
}

void ShellCore::request_exit(int status) { backend_.quit(status); }

Result<Menu> ShellCore::default_menu() { return backend_.default_menu(); }

Status ShellCore::set_menu(const Menu& menu) { return backend_.install_menu(menu); }

std::shared_ptr<PageView> ShellCore::open_view(std::string label) {
  support::MutexLock lock(views_mutex_);
  std::uint64_t id = next_view_++;
  auto view = std::make_shared<PageView>(queue_, backend_, id, std::move(label));
  views_.emplace(id, view);
  return view;
}

void ShellCore::close_view(std::uint64_t id) {
  std::shared_ptr<PageView> view;
  {
    support::MutexLock lock(views_mutex_);
    auto found = views_.find(id);
    if (found == views_.end()) return;
    // Moved out so that close, which takes the view's own lock, runs after views_mutex_ is
    // released.
    view = std::move(found->second);
    views_.erase(found);
  }
  view->close();
}

std::shared_ptr<PageView> ShellCore::view(std::uint64_t id) const {
  support::MutexLock lock(views_mutex_);
  auto found = views_.find(id);
  return found == views_.end() ? nullptr : found->second;
}

std::unique_ptr<Responder> ShellCore::responder_for(std::uint64_t call) {
  return std::make_unique<QueuedResponder>(queue_, backend_, call);
}

std::unique_ptr<SchemeResponder> ShellCore::scheme_responder_for(std::uint64_t call) {
  return std::make_unique<QueuedSchemeResponder>(queue_, backend_, call);
}

void ShellCore::dispatch(Request request) {
  // Gives null for a call without a view as well as for a view of another class; neither may use
  // the built-ins.
  auto* page = dynamic_cast<PageView*>(request.view.get());
  const bool builtin_allowed = page != nullptr && page->label() == kMainWindow;
  if (builtin_allowed && request.command == kListenCommand) return listen(request, *page);
  if (builtin_allowed && request.command == kUnlistenCommand) return unlisten(request, *page);
  if (builtin_allowed && request.command == kDialogOpenCommand) return open_dialog(request);
  // The plug-in names belong to the shell; the program's commands never
  // see them.
  const bool shell_name = request.command.starts_with("plugin:");
  // A true result means the handler took the call. A "plugin:" name from another window matches no
  // built-in above, skips the handler and is answered as not found.
  if (!shell_name && handler_ && handler_(request)) return;
  // Tested because the handler gets the request itself and may have moved the responder out.
  if (request.responder) request.responder->reject_text(command_not_found(request.command));
}

void ShellCore::listen(Request& request, PageView& page) {
  support::Json args = arguments_of(request);
  std::optional<std::string> event = read_argument(request, args, "event", support::read_string);
  if (!event) return;
  request.responder->resolve(std::to_string(page.listen(*event)));
}

void ShellCore::unlisten(Request& request, PageView& page) {
  support::Json args = arguments_of(request);
  std::optional<std::string> event = read_argument(request, args, "event", support::read_string);
  if (!event) return;
  std::optional<std::uint64_t> id = read_argument(request, args, "eventId", support::read_u64);
  if (!id) return;
  // The result is not used: an unknown listener also resolves to null, so removing one twice is no
  // error for the page.
  page.unlisten(*event, *id);
  request.responder->resolve("null");
}

void ShellCore::open_dialog(Request& request) {
  support::Json args = arguments_of(request);
  DialogRequest dialog;
  // An option that is absent or of the wrong type leaves the default of DialogRequest, so no call
  // is rejected for its arguments here.
  if (auto options = args.find("options"); options != args.end() && options->is_object()) {
    if (auto title = options->find("title"); title != options->end() && title->is_string()) {
      dialog.title = title->get<std::string>();
    }
    if (auto directory = options->find("directory"); directory != options->end() && directory->is_boolean()) {
      dialog.folders = directory->get<bool>();
    }
    if (auto multiple = options->find("multiple"); multiple != options->end() && multiple->is_boolean()) {
      dialog.multiple = multiple->get<bool>();
    }
    if (auto start = options->find("defaultPath"); start != options->end() && start->is_string()) {
      dialog.start_folder = start->get<std::string>();
    }
  }
  // The dialog waits on a task thread; the main thread goes on.
  std::shared_ptr<Responder> responder(std::move(request.responder));
  // std::function needs a task that can be copied, which a unique_ptr would prevent, so the
  // responder is shared. The broker is shared as well, so the task does not depend on this. If the
  // task is dropped unrun, the last reference to the responder goes with it.
  runtime_.spawn([dialogs = dialogs_, dialog, responder] {
    std::vector<DialogEntry> chosen = dialogs->open(dialog);
    support::Json paths = support::Json::array();
    for (const DialogEntry& entry : chosen) {
      if (!entry.local_path.empty()) paths.push_back(entry.local_path.string());
    }
    // No choice at all and a choice without local paths look the same to the page.
    if (paths.empty()) return responder->resolve("null");
    // For one chosen path "/a" the answer is the string "/a", or the array ["/a"] when multiple
    // was asked for.
    if (!dialog.multiple) return responder->resolve(support::dump_json(paths[0]));
    responder->resolve(support::dump_json(paths));
  });
}

void ShellCore::drain() {
  queue_->drain([this](std::uint64_t view, std::uint64_t document, std::string batch) {
    // The parameter named view hides the member function, hence this->. A closed view gives null
    // here, and its batch is dropped.
    std::shared_ptr<PageView> page = this->view(view);
    // Messages of a document the view has left are not for the new one.
    if (page && page->document() == document) backend_.deliver(view, std::move(batch));
  });
}

void ShellCore::shut_down() {
  // The destructor calls this too, so after an earlier call the closed queue shows that the work
  // is done.
  if (queue_->closed()) return;
  queue_->close();
  // Comes before the runtime's shutdown, since a task may be waiting in dialogs->open.
  dialogs_->cancel_all();
  dialogs_->set_presenter(nullptr);
  states_.clear();
  runtime_.shut_down();
  // An engine whose last reference a job of its own held when the states
  // went ends on that job's thread, and holds the application through its
  // sink until then.
  support::MutexLock lock(holds_->mutex);
  (void)lock.wait_for(holds_->let_go, hold_limit_, [this]() TW_REQUIRES(holds_->mutex) { return holds_->kept == 0; });
}

}  // namespace tarnwick::shell
