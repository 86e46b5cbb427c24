/*
 * Answers page calls about the application itself. A body takes what it needs from the call, acts
 * through the application state or the system services, and returns JSON or an AppError. Success
 * with nothing to tell is JSON null, and a refused browser hand-off becomes an error that tells
 * the user which address to visit. The two helpers at the end, startup_milliseconds and
 * probe_frames, depend on their arguments alone, so their output can be checked without a running
 * application.
 */
#include "lib/app_commands.h"

#include <charconv>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/requests.h"
#include "lib/answers.h"
#include "lib/system_services.h"
#include "platform/home_folder.h"
#include "support/json.h"
#include "support/random.h"

namespace tarnwick::lib::app_commands {
namespace {

// The view's length leaves out a literal's closing zero, so "ordered " gives exactly eight bytes.
std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// "macOS would not open {what}. Visit {address} in your browser."
AppError browser_refused(std::string_view what, std::string_view address) {
  std::string message = "macOS would not open ";
  message.append(what).append(". Visit ").append(address).append(" in your browser.");
  // No recoverable flag is passed, so the page sees the default, true.
  return {ErrorCode::kIo, std::move(message)};
}

}  // namespace

// Before anything has been written the answer is an empty object, not null.
CommandResult read_preferences(const CommandCall& call) {
  return support::OrderedJson(call.state->preferences().read());
}

CommandResult write_preferences(const CommandCall& call) {
  return null_answer(call.state->preferences().write(call.args.document("document")));
}

CommandResult report_visible_ui(const CommandCall& call) {
  const SystemServices& services = system_services(call.app);
  const auto& probe = call.args.record<core::model::VisibleUiProbe>("probe");
  std::string probe_line(kProbeLinePrefix);
  probe_line.append(support::dump_json(core::model::to_json(probe)));
  services.print_line(probe_line);
  // Without a recorded start there is nothing to subtract from, so the time line is left out and
  // the probe line stands alone.
  if (std::optional<MonotonicInstant> started = services.process_started()) {
    std::string startup_line(kStartupLinePrefix);
    startup_line.append(startup_milliseconds(services.monotonic_now() - *started));
    services.print_line(startup_line);
  }
  // The event loop ends the application when it next runs, so the call is
  // still answered.
  if (services.environment(kExitAfterFirstProbe) != nullptr) call.app.request_exit(0);
  return support::OrderedJson(nullptr);
}

CommandResult stream_probe(const CommandCall& call) {
  const std::shared_ptr<shell::Channel>& channel = call.args.channel("onEvent");
  // The range is evaluated once, so one fresh id is shared by all the frames.
  for (const core::model::StreamFrame& frame : probe_frames("probe-" + support::uuid_v4_simple())) {
    // The first refused frame ends the stream. Frames sent before it are not taken back: if the
    // third is refused, the page has two frames and an error.
    if (!channel->send(support::dump_json(core::model::to_json(frame)))) {
      return AppError(ErrorCode::kInternal, "Sending a stream frame failed: the channel is closed",
                      /*recoverable=*/false);
    }
  }
  return support::OrderedJson(nullptr);
}

CommandResult open_repository(const CommandCall& call) {
  const SystemServices& services = system_services(call.app);
  const std::string& address = services.repository_url;
  if (services.handoff->open_web_url(address)) return support::OrderedJson(nullptr);
  std::string_view shown = address;
  if (const size_t scheme_end = shown.find("//"); scheme_end != std::string_view::npos) {
    shown.remove_prefix(scheme_end + 2);
  }
  return browser_refused("GitHub", shown);
}

CommandResult home_dir(const CommandCall& call) {
  // An unknown home folder is answered as null and is no error, so the page must expect both null
  // and text.
  std::optional<std::string> home = platform::home_folder(system_services(call.app).environment);
  if (!home.has_value()) return support::OrderedJson(nullptr);
  return support::OrderedJson(std::move(*home));
}

CommandResult open_download_page(const CommandCall& call) {
  const SystemServices& services = system_services(call.app);
  if (services.handoff->open_web_url(services.download_page_url)) return support::OrderedJson(nullptr);
  // Unlike the repository's address, this one is shown with its scheme.
  return browser_refused("the download page", services.download_page_url);
}

std::string startup_milliseconds(MonotonicInstant::duration elapsed) {
  using std::chrono::duration_cast;
  // For 1234.5 ms this gives 1 second and a rest of 234500000 ns, so (1 + 0.2345) * 1000 prints as
  // "1234.50".
  const auto seconds = duration_cast<std::chrono::seconds>(elapsed);
  const auto nanoseconds = duration_cast<std::chrono::nanoseconds>(elapsed - seconds);
  const double ms =
      (static_cast<double>(seconds.count()) + static_cast<double>(nanoseconds.count()) / 1'000'000'000.0) * 1000.0;
  // Even the largest 64-bit count of seconds needs only 22 digits in milliseconds, plus sign,
  // point and two decimals, so the text fits.
  char text[64];
  // to_chars writes no closing zero, so the end pointer it returns sets the string's length.
  const auto written = std::to_chars(text, text + sizeof(text), ms, std::chars_format::fixed, 2);
  return std::string(text, written.ptr);
}

std::vector<core::model::StreamFrame> probe_frames(const std::string& stream_id) {
  using core::model::StreamChunk;
  // Sequence numbers count the chunks alone, from 0; the started and finished frames carry none.
  return {
      core::model::StreamStarted{stream_id},
      StreamChunk{stream_id, 0, bytes_of("ordered ")},
      StreamChunk{stream_id, 1, bytes_of("binary-safe ")},
      StreamChunk{stream_id, 2, bytes_of("channel\n")},
      core::model::StreamFinished{stream_id, 0},
  };
}

}  // namespace tarnwick::lib::app_commands
