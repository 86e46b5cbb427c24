// The command line tool on the user's command path: the desktop application
// carries `tarnwick` inside its bundle (Contents/MacOS/tarnwick) and links it
// as /usr/local/bin/tarnwick. This reports the state of that link, installs
// it with the user's own rights, and installs it through the administrator
// prompt when those are not enough. Every outcome that leaves work undone
// carries the one shell line a user could run by hand instead.
//
// The link path is a parameter so that tests can work in a folder of their
// own; the programs use the default. Paths in messages, context values and
// JSON are display text (bytes that are not UTF-8 become U+FFFD).
//
// Two installs at once each use their own temporary link name, and the
// renames replace the link atomically: the last one wins. Nothing is undone
// on failure beyond removing the temporary link; a folder created on the
// way stays. The administrator install blocks until the prompt has ended:
// call it on a blocking worker.
#ifndef TARNWICK_PLATFORM_TOOL_LINK_H_
#define TARNWICK_PLATFORM_TOOL_LINK_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/error/result.h"
#include "privileged/privileged.h"
#include "support/json.h"

namespace tarnwick::platform::tool_link {

inline constexpr char kLinkPath[] = "/usr/local/bin/tarnwick";
// The folder named in the manual command when the link path has none.
inline constexpr char kLinkFolder[] = "/usr/local/bin";

enum class CommandLineState {
  kLinked,       // the link resolves to the source
  kStale,        // a link that resolves elsewhere or nowhere
  kOccupied,     // something that is not a link holds the link path
  kAbsent,       // nothing can be found at the link path
  kUnavailable,  // the running program has no source to link to
};

// "linked", "stale", "occupied", "absent", "unavailable".
std::string_view to_string(CommandLineState state);

struct CommandLineStatus {
  CommandLineState state = CommandLineState::kUnavailable;
  std::optional<std::filesystem::path> source_path;
  std::filesystem::path link_path;
  // What the link at the link path points to, as stored in the link.
  std::optional<std::filesystem::path> current_target;
  std::optional<std::string> manual_command;

  friend bool operator==(const CommandLineStatus&, const CommandLineStatus&) = default;
};

// {"state", "sourcePath", "linkPath", "currentTarget", "manualCommand"}, a
// missing value as null.
support::OrderedJson to_json(const CommandLineStatus& status);

// The tool inside the running bundle, canonical, when it is a regular file;
// nothing when the program does not run from a bundle that holds it.
std::optional<std::filesystem::path> bundled_command();

// "sudo mkdir -p {folder} && sudo ln -sf {source} {link}", each path through
// shell_quote; the folder is /usr/local/bin when the link path has none.
std::string manual_command(const std::filesystem::path& source, const std::filesystem::path& link);

// The state of `link` against `source` (no source: unavailable). Reads the
// link path without changing anything.
CommandLineStatus describe(const std::optional<std::filesystem::path>& source, const std::filesystem::path& link);

// describe(bundled_command(), link).
CommandLineStatus command_line_status(const std::filesystem::path& link = kLinkPath);

// Links the bundled tool at `link` with the user's own rights, then
// describes the result. No bundled tool: io, not recoverable, no context.
Result<CommandLineStatus> install_command_line(const std::filesystem::path& link = kLinkPath);

// The same through the administrator prompt.
Result<CommandLineStatus> install_command_line_as_admin(privileged::Privileged& prompt,
                                                        const std::filesystem::path& link = kLinkPath);

// Makes the link's folder when it is missing, then a link to `source` under
// a temporary name beside `link`, renamed over `link`. Refuses to replace
// anything that is not a link.
Status install_into(const std::filesystem::path& source, const std::filesystem::path& link);

// The same as one administrator script.
Status install_as_admin(const std::filesystem::path& source, const std::filesystem::path& link,
                        privileged::Privileged& prompt);

// A step that failed for lack of rights, space or otherwise: permission
// errors carry escalate "true" and the manual command, so that the page can
// offer the administrator install.
AppError refused(const std::filesystem::path& path, const std::error_code& error, std::string message,
                 const std::string& manual);
// Something that is not a link is at the link path.
AppError occupied(const std::filesystem::path& link, const std::string& manual);
// A link path without a folder.
AppError no_folder(const std::filesystem::path& link);

// The temporary link beside `link`: .tarnwick.tarnwick-{uuid}.tmp, with a
// fresh hyphenated version-4 UUID.
std::filesystem::path temporary_link_beside(const std::filesystem::path& link);

}  // namespace tarnwick::platform::tool_link

#endif  // TARNWICK_PLATFORM_TOOL_LINK_H_
