// One IPC command as the dispatcher sees it: its name, the JSON arguments it
// reads (key and kind, in reading order), the handles it takes besides, its
// execution class and its body; and the values a body works with.
//
// Execution classes:
//   kSync      the arguments are read and the body runs inside the invoke
//              handler, on the thread that delivers the request (the main
//              thread), and the call is answered before it returns;
//   kTask      the request moves into a task of the asynchronous runtime,
//              which reads the arguments, runs the body and answers;
//   kBlocking  as kTask, and the body hands its waiting work to a blocking
//              worker (CommandCall::off_thread, over run_off_thread) and
//              awaits it; what it does before that runs on the task.
#ifndef TARNWICK_LIB_COMMAND_H_
#define TARNWICK_LIB_COMMAND_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app_state/app_state.h"
#include "core/error/result.h"
#include "core/model/events.h"
#include "core/model/requests.h"
#include "shell/application.h"
#include "shell/ipc.h"
#include "support/json.h"
#include "zoom/zoom.h"

namespace tarnwick::github {
class StarCount;
}  // namespace tarnwick::github

namespace tarnwick::update {
class UpdatePath;
}  // namespace tarnwick::update

namespace tarnwick::lib {

// The project a new-project form describes.
struct CreateProjectRequest {
  std::string root_path;
  std::string name;
  std::string key;
  std::string theme;

  friend bool operator==(const CreateProjectRequest&, const CreateProjectRequest&) = default;
};

enum class ArgKind : uint8_t {
  kText,            // a string
  kOptionalText,    // a string; null and a missing key mean not given
  kBool,            // true or false
  kU32,             // an integer 0..4294967295 (no fraction, no exponent)
  kU16,             // an integer 0..65535
  kNumber,          // any number, as a double
  kTextList,        // an array of strings
  kRebuildReason,   // "manual", "resume", "overflow" or "recovered"
  kCreateProject,   // record CreateProjectRequest
  kCreateTicket,    // record CreateTicketRequest
  kEditTicket,      // record EditTicketRequest
  kVisibleUiProbe,  // record VisibleUiProbe
  kDocument,        // any JSON object, kept whole
  kChannel,         // {"__channel": id}: an ordered channel of the calling view
  kZoomIntent,      // "in", "out" or "reset"
};

// "text", "optional text", "boolean", ...: how the command table names a kind.
std::string_view to_string(ArgKind kind);

struct ArgSpec {
  std::string_view key;
  ArgKind kind;
};

enum class ExecClass : uint8_t { kSync, kTask, kBlocking };

// The handles a body takes besides its arguments and the application (which
// every body has); never from the JSON. The dispatcher takes each one the
// row names before the body runs and hands it over in the CommandCall; one
// that is not there (start-up did not finish) refuses the call instead. The
// services of the system and the command line settings a body takes from the
// application's states itself.
enum Handle : uint8_t {
  kView = 1 << 0,        // the calling web view
  kAppState = 1 << 1,    // app_state::AppState
  kZoom = 1 << 2,        // zoom::Zoom, the zoom level
  kUpdatePath = 1 << 3,  // update::UpdatePath
  kStarCount = 1 << 4,   // github::StarCount
};

// "calling web view", "AppState", "Zoom", "UpdatePath", "StarCount": how the
// command list names the handles set in `handles`, in that order.
std::vector<std::string_view> handle_names(uint8_t handles);

// One argument as read: nothing (an optional argument not given) or the
// value of its kind.
using ArgValue = std::variant<std::monostate, std::string, bool, uint32_t, uint16_t, double, std::vector<std::string>,
                              core::model::RebuildReason, CreateProjectRequest, core::model::CreateTicketRequest,
                              core::model::EditTicketRequest, core::model::VisibleUiProbe, support::Json,
                              std::shared_ptr<shell::Channel>, zoom::ZoomIntent>;

// The arguments of one call, by key. Asking for a key the command does not
// read, or as another kind, is a fault of the body (std::bad_variant_access).
class Arguments {
 public:
  void add(std::string_view key, ArgValue value) { values_.emplace_back(key, std::move(value)); }

  const std::string& text(std::string_view key) const { return get<std::string>(key); }
  std::optional<std::string> optional_text(std::string_view key) const;
  bool boolean(std::string_view key) const { return get<bool>(key); }
  uint32_t u32(std::string_view key) const { return get<uint32_t>(key); }
  uint16_t u16(std::string_view key) const { return get<uint16_t>(key); }
  double number(std::string_view key) const { return get<double>(key); }
  const std::vector<std::string>& texts(std::string_view key) const { return get<std::vector<std::string>>(key); }
  core::model::RebuildReason reason(std::string_view key) const { return get<core::model::RebuildReason>(key); }
  const support::Json& document(std::string_view key) const { return get<support::Json>(key); }
  const std::shared_ptr<shell::Channel>& channel(std::string_view key) const {
    return get<std::shared_ptr<shell::Channel>>(key);
  }
  zoom::ZoomIntent zoom_intent(std::string_view key) const { return get<zoom::ZoomIntent>(key); }
  template <typename Record>
  const Record& record(std::string_view key) const {
    return get<Record>(key);
  }

 private:
  const ArgValue& find(std::string_view key) const;
  template <typename T>
  const T& get(std::string_view key) const {
    return std::get<T>(find(key));
  }

  std::vector<std::pair<std::string_view, ArgValue>> values_;
};

// A compact JSON text a body wrote itself, answered as it is: for a record
// whose value would cost far more to build than its text to write (the
// snapshot of a large project).
struct JsonText {
  std::string text;
};

// What a body answers: a JSON value (null for none), or such a text.
using CommandValue = std::variant<support::OrderedJson, JsonText>;

// A body answers a CommandValue or an AppError.
using CommandResult = Result<CommandValue>;

// What a body is given: its arguments and the handles its row names.
struct CommandCall {
  std::string_view command;
  const Arguments& args;
  shell::Application& app;
  // Each set when the row takes its handle, and valid while the body runs.
  app_state::AppState* state = nullptr;
  shell::WebView* view = nullptr;
  zoom::Zoom* zoom = nullptr;
  update::UpdatePath* update_path = nullptr;
  github::StarCount* star_count = nullptr;
  // The request's headers, in the order received.
  const std::vector<std::pair<std::string, std::string>>& headers;
  // Whether the page sent raw bytes, and the body it sent (those bytes, or
  // the JSON text the arguments were read from).
  bool raw_bytes = false;
  std::string_view body;
  // Set for kBlocking: runs `work` on a blocking worker and waits for its
  // answer. A worker that ends without one (its work threw, or the runtime
  // dropped it) answers "The background worker did not finish: {why}".
  std::function<CommandResult(std::function<CommandResult()> work)> off_thread;
};

using Body = std::function<CommandResult(const CommandCall& call)>;

struct Command {
  std::string_view name;
  std::vector<ArgSpec> args;
  uint8_t handles = 0;  // Handle bits
  ExecClass exec = ExecClass::kSync;
  Body body;
};

// Commands by name: exact, case-sensitive names; each name once.
class CommandTable {
 public:
  explicit CommandTable(std::vector<Command> commands);

  const Command* find(std::string_view name) const;
  const std::vector<Command>& commands() const { return commands_; }

 private:
  std::vector<Command> commands_;
  std::vector<const Command*> by_name_;  // sorted by name
};

}  // namespace tarnwick::lib

#endif  // TARNWICK_LIB_COMMAND_H_
