#include "lib/invoke.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "github/star_count.h"
#include "lib/answers.h"
#include "lib/arguments.h"
#include "shell/runtime.h"
#include "shell/state.h"
#include "update/update_path.h"
#include "zoom/zoom.h"

namespace tarnwick::lib {
namespace {

void answer(shell::Responder& responder, CommandResult result) {
  if (result.ok()) {
    responder.resolve(answer_text(std::move(result).value()));
  } else {
    responder.reject_json(support::dump_json(result.error().to_sorted_json()));
  }
}

// The body, with nothing thrown getting past it: a fault of a body still
// answers the call.
CommandResult run_body(const Command& command, const CommandCall& call) {
  try {
    return command.body(call);
  } catch (const std::exception& error) {
    return AppError(ErrorCode::kInternal, "The command " + std::string(command.name) + " failed: " + error.what(),
                    /*recoverable=*/false);
  } catch (...) {
    return AppError(ErrorCode::kInternal, "The command " + std::string(command.name) + " failed",
                    /*recoverable=*/false);
  }
}

// A handle the row names that is not there: start-up did not finish.
AppError missing_handle(const Command& command, std::string_view handle) {
  return AppError(
      ErrorCode::kInternal,
      "The command " + std::string(command.name) + " needs the " + std::string(handle) + ", which is not there",
      /*recoverable=*/false);
}

// The shared state the row's `handle` names, when it names it; false when
// it does and the state is not there.
template <typename T>
bool take(const Command& command, Handle handle, shell::Application& app, std::shared_ptr<T>& into) {
  if ((command.handles & handle) == 0) return true;
  into = app.states().get<T>();
  return into != nullptr;
}

// Reads the arguments, takes the handles, runs the body in its class and
// answers. Runs on the delivering thread (kSync) or a task (the others).
void run_call(const Command& command, shell::Application& app, shell::Request& request) {
  shell::Responder& responder = *request.responder;
  auto read = read_arguments(command, request);
  if (ArgumentRefusal* refusal = std::get_if<ArgumentRefusal>(&read)) {
    responder.reject_text(std::move(refusal->text));
    return;
  }
  const Arguments& args = std::get<Arguments>(read);

  // Each held until the call is answered.
  std::shared_ptr<app_state::AppState> state;
  std::shared_ptr<zoom::Zoom> zoom;
  std::shared_ptr<update::UpdatePath> update_path;
  std::shared_ptr<github::StarCount> star_count;
  if (!take(command, kAppState, app, state)) return answer(responder, missing_handle(command, "application state"));
  if ((command.handles & kView) != 0 && request.view == nullptr) {
    return answer(responder, missing_handle(command, "calling web view"));
  }
  if (!take(command, kZoom, app, zoom)) return answer(responder, missing_handle(command, "zoom level"));
  if (!take(command, kUpdatePath, app, update_path)) return answer(responder, missing_handle(command, "update path"));
  if (!take(command, kStarCount, app, star_count)) return answer(responder, missing_handle(command, "star count"));
  CommandCall call{
      .command = command.name,
      .args = args,
      .app = app,
      .state = state.get(),
      .view = request.view.get(),
      .zoom = zoom.get(),
      .update_path = update_path.get(),
      .star_count = star_count.get(),
      .headers = request.headers,
      .raw_bytes = request.raw_bytes,
      .body = request.body,
  };
  if (command.exec == ExecClass::kBlocking) {
    call.off_thread = [&app](std::function<CommandResult()> work) -> CommandResult {
      std::string failure;
      std::optional<CommandResult> done = shell::run_off_thread<CommandResult>(app.runtime(), std::move(work), failure);
      if (!done.has_value()) return AppError::internal("The background worker did not finish: " + failure);
      return std::move(*done);
    };
  }
  answer(responder, run_body(command, call));
}

}  // namespace

bool dispatch(const CommandTable& table, shell::Application& app, shell::Request& request) {
  const Command* command = table.find(request.command);
  if (command == nullptr) return false;
  if (command->exec == ExecClass::kSync) {
    run_call(*command, app, request);
    return true;
  }
  // The whole request, answer included, goes with the task.
  auto owned = std::make_shared<shell::Request>(std::move(request));
  app.runtime().spawn([command, &app, owned] { run_call(*command, app, *owned); });
  return true;
}

bool invoke_handler(shell::Application& app, shell::Request& request) {
  return dispatch(command_table(), app, request);
}

}  // namespace tarnwick::lib
