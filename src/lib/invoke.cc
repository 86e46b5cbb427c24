#include "lib/invoke.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "lib/arguments.h"
#include "shell/runtime.h"
#include "shell/state.h"

namespace tarnwick::lib {
namespace {

void answer(shell::Responder& responder, Answer result) {
  if (result.ok()) {
    responder.resolve(support::dump_json(result.value()));
  } else {
    responder.reject_json(support::dump_json(result.error().to_sorted_json()));
  }
}

// The body, with nothing thrown getting past it: a fault of a body still
// answers the call.
Answer run_body(const Command& command, const CommandCall& call) {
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

  std::shared_ptr<app_state::AppState> state;
  if ((command.handles & kAppState) != 0) {
    state = app.states().get<app_state::AppState>();
    if (state == nullptr) return answer(responder, missing_handle(command, "application state"));
  }
  if ((command.handles & kView) != 0 && request.view == nullptr) {
    return answer(responder, missing_handle(command, "calling web view"));
  }
  CommandCall call{
      .command = command.name,
      .args = args,
      .app = app,
      .state = state.get(),
      .view = request.view.get(),
      .headers = request.headers,
      .raw_bytes = request.raw_bytes,
      .body = request.body,
  };
  if (command.exec == ExecClass::kBlocking) {
    call.off_thread = [&app](std::function<Answer()> work) -> Answer {
      std::string failure;
      std::optional<Answer> done = shell::run_off_thread<Answer>(app.runtime(), std::move(work), failure);
      if (!done.has_value()) return AppError::internal("The background worker did not finish: " + failure);
      return std::move(*done);
    };
  }
  answer(responder, run_body(command, call));
}

}  // namespace

std::optional<std::string> Arguments::optional_text(std::string_view key) const {
  const ArgValue& value = find(key);
  if (std::holds_alternative<std::monostate>(value)) return std::nullopt;
  return std::get<std::string>(value);
}

const ArgValue& Arguments::find(std::string_view key) const {
  for (const auto& [name, value] : values_) {
    if (name == key) return value;
  }
  throw std::bad_variant_access();
}

CommandTable::CommandTable(std::vector<Command> commands) : commands_(std::move(commands)) {
  for (const Command& command : commands_) by_name_.push_back(&command);
  std::sort(by_name_.begin(), by_name_.end(), [](const Command* a, const Command* b) { return a->name < b->name; });
}

const Command* CommandTable::find(std::string_view name) const {
  auto found = std::lower_bound(by_name_.begin(), by_name_.end(), name,
                                [](const Command* command, std::string_view wanted) { return command->name < wanted; });
  if (found == by_name_.end() || (*found)->name != name) return nullptr;
  return *found;
}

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
