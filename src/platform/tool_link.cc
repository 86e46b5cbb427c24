/*
 * Reports on the link that puts the command on the user's path, and installs it with the user's
 * own rights or through an administrator prompt. Both public installs find the source in the
 * running bundle, pass it with the link path to the step that does the work, and then describe the
 * link again, so the caller gets the state as read back from disk. Failures go through shared
 * helpers that attach the context values a page can act on. Nothing is remembered between calls.
 */
#include "platform/tool_link.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/bundle_paths.h"
#include "privileged/script.h"
#include "support/random.h"
#include "support/shell_quote.h"
#include "support/utf8.h"

namespace tarnwick::platform::tool_link {
namespace {

namespace fs = std::filesystem;
using privileged::PromptError;

constexpr char kNoSource[] =
    "Tarnwick has no copy of the tarnwick command beside it to install. This window is not running from an "
    "installed app.";

std::string display(const fs::path& path) { return support::to_utf8_lossy(path.native()); }

support::OrderedJson display_or_null(const std::optional<fs::path>& path) {
  if (!path) return nullptr;
  return display(*path);
}

// The system category maps errno values to generic conditions, which lets the checks below compare
// them with std::errc.
std::error_code errno_code(int number) { return {number, std::system_category()}; }

std::string system_error_of(const std::error_code& error) {
  // Both categories hold errno numbers on POSIX systems, so the value can be looked up as one.
  // Other categories number their errors differently, and only their own message fits.
  if (error.category() == std::system_category() || error.category() == std::generic_category()) {
    return core::error::system_error_text(error.value());
  }
  return error.message();
}

// Both EACCES and EPERM count, since the system may answer with either when rights are lacking.
bool is_permission_error(const std::error_code& error) {
  return error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
}

}  // namespace

std::string_view to_string(CommandLineState state) {
  switch (state) {
    case CommandLineState::kLinked:
      return "linked";
    case CommandLineState::kStale:
      return "stale";
    case CommandLineState::kOccupied:
      return "occupied";
    case CommandLineState::kAbsent:
      return "absent";
    // Leaves the switch for the final return, which also answers for a value outside the enum.
    case CommandLineState::kUnavailable:
      break;
  }
  return "unavailable";
}

support::OrderedJson to_json(const CommandLineStatus& status) {
  support::OrderedJson out = support::OrderedJson::object();
  out["state"] = std::string(to_string(status.state));
  out["sourcePath"] = display_or_null(status.source_path);
  out["linkPath"] = display(status.link_path);
  out["currentTarget"] = display_or_null(status.current_target);
  out["manualCommand"] = status.manual_command ? support::OrderedJson(*status.manual_command) : nullptr;
  return out;
}

std::optional<fs::path> bundled_command() {
  const std::optional<fs::path> executable = running_binary();
  if (!executable) return std::nullopt;
  const std::optional<fs::path> bundle = app_bundle_of(*executable);
  if (!bundle) return std::nullopt;
  std::error_code error;
  // describe compares this path with the resolved link, so it has to be canonical as well. A
  // missing file makes canonical fail, which ends below as no source.
  fs::path source = fs::canonical(*bundle / "Contents" / "MacOS" / "tarnwick", error);
  if (error || !fs::is_regular_file(source, error) || error) return std::nullopt;
  return source;
}

std::string manual_command(const fs::path& source, const fs::path& link) {
  fs::path folder = link.parent_path();
  if (folder.empty()) folder = kLinkFolder;
  return "sudo mkdir -p " + support::shell_quote(folder) + " && sudo ln -sf " + support::shell_quote(source) + " " +
         support::shell_quote(link);
}

CommandLineStatus describe(const std::optional<fs::path>& source, const fs::path& link) {
  CommandLineStatus status;
  status.link_path = link;
  // The state starts out as unavailable, so only the link path needs filling in here.
  if (!source) return status;
  status.source_path = *source;
  status.manual_command = manual_command(*source, link);

  std::error_code error;
  // Looks at the link itself. Following it would make a dangling link seem absent instead of
  // stale.
  const fs::file_status own = fs::symlink_status(link, error);
  // An error, such as a folder that may not be searched, is reported as absent too.
  if (error || !fs::exists(own)) {
    status.state = CommandLineState::kAbsent;
    return status;
  }
  if (!fs::is_symlink(own)) {
    status.state = CommandLineState::kOccupied;
    return status;
  }
  // Read apart from the resolution below, so that a dangling link still has a stored target to
  // show.
  fs::path stored = fs::read_symlink(link, error);
  if (!error) status.current_target = std::move(stored);
  // Compares resolved paths, so a link that reaches the source through a relative target or
  // another link still counts as linked. A dangling link makes canonical fail and comes out as
  // stale.
  const fs::path resolved = fs::canonical(link, error);
  status.state = !error && resolved == *source ? CommandLineState::kLinked : CommandLineState::kStale;
  return status;
}

CommandLineStatus command_line_status(const fs::path& link) { return describe(bundled_command(), link); }

Result<CommandLineStatus> install_command_line(const fs::path& link) {
  const std::optional<fs::path> source = bundled_command();
  if (!source) return AppError(ErrorCode::kIo, kNoSource, /*recoverable=*/false);
  TW_RETURN_IF_ERROR(install_into(*source, link));
  return describe(source, link);
}

Result<CommandLineStatus> install_command_line_as_admin(privileged::Privileged& prompt, const fs::path& link) {
  const std::optional<fs::path> source = bundled_command();
  if (!source) return AppError(ErrorCode::kIo, kNoSource, /*recoverable=*/false);
  TW_RETURN_IF_ERROR(install_as_admin(*source, link, prompt));
  return describe(source, link);
}

Status install_into(const fs::path& source, const fs::path& link) {
  const std::string manual = manual_command(source, link);
  const fs::path folder = link.parent_path();
  if (folder.empty()) return no_folder(link);

  struct stat st {};
  // stat follows links, so a folder that is itself a link to a directory is accepted.
  if (::stat(folder.c_str(), &st) != 0) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
      return refused(folder, error, display(folder) + " does not exist, and creating it needs an admin.", manual);
    }
  }
  // lstat does not follow the link, so an existing link may be replaced even when it dangles.
  // Anything else is refused here, because the rename below would replace a plain file without
  // asking.
  if (::lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) return occupied(link, manual);

  // symlink fails when its name is taken, so the new link is made under another name first. It
  // sits in the same folder because rename cannot cross file systems.
  const fs::path temporary = temporary_link_beside(link);
  if (::symlink(source.c_str(), temporary.c_str()) != 0) {
    return refused(folder, errno_code(errno), "Writing to " + display(folder) + " needs an admin.", manual);
  }
  if (::rename(temporary.c_str(), link.c_str()) != 0) {
    // Saved first, because unlink may change errno.
    const int failure = errno;
    ::unlink(temporary.c_str());
    return refused(link, errno_code(failure), "Replacing " + display(link) + " needs an admin.", manual);
  }
  return ok_status();
}

Status install_as_admin(const fs::path& source, const fs::path& link, privileged::Privileged& prompt) {
  const std::string manual = manual_command(source, link);
  const fs::path folder = link.parent_path();
  if (folder.empty()) return no_folder(link);

  // An empty result means that the script succeeded.
  const std::optional<PromptError> failure = prompt.run(
      privileged::Script::InstallLink{.source = source, .link = link, .temporary = temporary_link_beside(link)});
  if (!failure) return ok_status();
  switch (failure->kind()) {
    case PromptError::Kind::kCancelled:
      return AppError::cancelled("Nothing was installed.");
    case PromptError::Kind::kRefused:
      return AppError::permission_denied(
                 "macOS did not accept an administrator password, so nothing was installed. If someone else "
                 "administers this Mac, they can run the line below.")
          .with_context("path", display(folder))
          .with_context("command", manual);
    case PromptError::Kind::kFailed:
      break;
  }
  // Code 3 is taken to mean that something other than a link holds the path, and gives the same
  // error as the direct install.
  if (failure->code() == 3) return occupied(link, manual);
  AppError error(ErrorCode::kIo,
                 "Tarnwick could not install the command, even as an administrator: " + failure->text());
  error.with_context("path", display(link));
  // The line to run by hand is attached only when the failure carries no code; any other code gets
  // just the message and the path.
  if (!failure->code()) error.with_context("command", manual);
  return error;
}

// Only a permission error uses the caller's message, which speaks of needing an admin. A full disk
// gets its own text and no escalate value, since administrator rights would not free any space.
AppError refused(const fs::path& path, const std::error_code& error, std::string message, const std::string& manual) {
  if (is_permission_error(error)) {
    return AppError::permission_denied(std::move(message))
        .with_context("path", display(path))
        .with_context("systemError", system_error_of(error))
        .with_context("escalate", "true")
        .with_context("command", manual);
  }
  if (error == std::errc::no_space_on_device) {
    return AppError(ErrorCode::kIo, "Installing the tarnwick command failed: there is no space left on the disk.")
        .with_context("path", display(path))
        .with_context("systemError", system_error_of(error))
        .with_context("cause", "noSpace");
  }
  return AppError::io("Installing the tarnwick command", path, error);
}

// The state value is the same word that to_string gives for kOccupied.
AppError occupied(const fs::path& link, const std::string& manual) {
  return AppError(ErrorCode::kIo, "Tarnwick cannot replace " + display(link) +
                                      ". Move it or rename it, then reopen this pane, or run the line below yourself.")
      .with_context("path", display(link))
      .with_context("command", manual)
      .with_context("state", "occupied");
}

AppError no_folder(const fs::path& link) {
  return AppError(ErrorCode::kIo, display(link) + " has no folder to install into.", /*recoverable=*/false)
      .with_context("path", display(link));
}

// The prefix is fixed, whatever the link itself is called: /a/b gives
// /a/.tarnwick.tarnwick-{uuid}.tmp.
fs::path temporary_link_beside(const fs::path& link) {
  return link.parent_path() / (".tarnwick.tarnwick-" + support::uuid_v4() + ".tmp");
}

}  // namespace tarnwick::platform::tool_link
