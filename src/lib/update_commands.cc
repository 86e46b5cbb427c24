/*
 * Carries calls from the page to the shared update path, the star count and the command line
 * installer, and turns their results into JSON or an error. A handler reads its arguments on the
 * calling thread, then answers there or hands a closure to off_thread. Some closures hold
 * references to the handler's own locals, so off_thread has to return only once the closure has
 * ended.
 */
#include "lib/update_commands.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "github/star_count.h"
#include "lib/answers.h"
#include "platform/tool_link.h"
#include "privileged/pkexec_prompt.h"
#include "shell/state.h"
#include "update/sequences.h"
#include "update/update_path.h"
#include "update/update_records.h"

namespace tarnwick::lib::update_commands {
namespace {

namespace cl = platform::tool_link;
using update::UpdatePath;

// A fault is moved out and becomes the answer itself, so value() is read only from a good result.
CommandResult status_answer(Result<update::UpdateStatus> status) {
  if (!status.ok()) return std::move(status).error();
  return update::to_json(status.value());
}

CommandResult command_line_answer(Result<cl::CommandLineStatus> status) {
  if (!status.ok()) return std::move(status).error();
  return cl::to_json(status.value());
}

// Answers a copy, so a caller can fill in the prompt without changing the settings other calls
// share.
CommandLineSettings command_line_settings(const CommandCall& call) {
  if (std::shared_ptr<CommandLineSettings> settings = call.app.states().get<CommandLineSettings>()) return *settings;
  return {};
}

}  // namespace

CommandResult update_status(const CommandCall& call) {
  UpdatePath* path = call.update_path;
  return update::to_json(path->status());
}

CommandResult check_for_update(const CommandCall& call) {
  UpdatePath* path = call.update_path;
  const bool force = call.args.boolean("force");
  return call.off_thread([&] { return status_answer(path->check(force)); });
}

CommandResult download_update(const CommandCall& call) {
  UpdatePath* path = call.update_path;
  // The release announced is the one pending before the worker starts.
  std::string version = update::announced_version(*path);
  // Read before the worker is asked for, so a channel the page does not have is refused before a
  // download begins.
  std::shared_ptr<shell::Channel> channel = call.args.channel("onProgress");
  return call.off_thread([path, &channel, &version] {
    return status_answer(update::download_with_frames(
        *path, version, [&channel](std::string json) { return channel->send(std::move(json)); }));
  });
}

CommandResult install_update(const CommandCall& call) {
  UpdatePath* path = call.update_path;
  return call.off_thread([path] { return null_answer(update::install_update(*path)); });
}

CommandResult star_count(const CommandCall& call) {
  github::StarCount* stars = call.star_count;
  return call.off_thread([stars]() -> CommandResult {
    const std::optional<uint64_t> count = stars->fetch();
    // Having no count is a resolved null and not an error.
    if (!count) return support::OrderedJson(nullptr);
    return support::OrderedJson(*count);
  });
}

CommandResult command_line_status(const CommandCall& call) {
  return cl::to_json(cl::command_line_status(command_line_settings(call).link_path));
}

CommandResult install_command_line(const CommandCall& call) {
  return command_line_answer(cl::install_command_line(command_line_settings(call).link_path));
}

CommandResult install_command_line_as_admin(const CommandCall& call) {
  // This call's own copy: the default prompt is put in here alone, and the lambda borrows it until
  // the worker is done.
  CommandLineSettings settings = command_line_settings(call);
  // pkexec is started from the worker and waits there, with no time limit,
  // for the person at the session's agent.
  if (!settings.prompt) settings.prompt = std::make_shared<privileged::PkexecPrompt>();
  return call.off_thread([&settings] {
    return command_line_answer(cl::install_command_line_as_admin(*settings.prompt, settings.link_path));
  });
}

}  // namespace tarnwick::lib::update_commands
