#include "cli/ticket_options.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "cli/standard_input.h"
#include "core/attachments/limits.h"
#include "core/storage/file_system.h"
#include "support/debug_quote.h"
#include "support/unique_fd.h"
#include "support/utf8.h"
#include "support/utf8_error.h"

namespace tarnwick::cli {

using core::ticket::ChecklistMove;
using core::ticket::ChecklistTextEdit;
using core::ticket::ChecklistToggle;
using core::ticket::ClearableText;
using core::ticket::Priority;
using core::ticket::Property;
using core::ticket::TicketEdit;

namespace {

AppError not_one_of(std::string_view option, const std::string& words, std::string_view value) {
  return AppError::parse_failed(std::string(option) + " is one of " + words + "; found " +
                                support::debug_quoted(value));
}

// The edit that only clears `property`: the project's edit rules judge it
// the way they judge any edit, so clearing a property that is off is refused
// with the same words as setting it.
TicketEdit clearing(Property property) {
  TicketEdit edit;
  switch (property) {
    case Property::kType:
      edit.type = ClearableText::removal();
      break;
    case Property::kDue:
      edit.due = ClearableText::removal();
      break;
    case Property::kStart:
      edit.start = ClearableText::removal();
      break;
    case Property::kEstimate:
      edit.estimate = ClearableText::removal();
      break;
  }
  return edit;
}

Result<std::string> accepted(const core::project::Project& project, Property property, std::string_view value) {
  auto normalised = project.properties.accept(property, value);
  if (!normalised.ok()) return std::move(normalised).diagnostic().to_app_error();
  return std::move(normalised).value();
}

constexpr std::string_view kDescriptionAction = "Reading the description";

// Why a description file was not read, in words that say what the path is:
// the system has no error for "this is a folder", and one made up for it
// ("Invalid argument") tells the user nothing.
enum class DescriptionRefusal {
  kFolder = 1,
  kDevice,
  kSocket,
  kNotAFile,
  kTooLong,
  kNotUtf8,
  kInputClosed,
  kNotOpen,
  kNoFileNamedDash
};

class DescriptionRefusalCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "tarnwick.description"; }
  std::string message(int value) const override {
    switch (static_cast<DescriptionRefusal>(value)) {
      case DescriptionRefusal::kFolder:
        return "It is a folder, not a file";
      case DescriptionRefusal::kDevice:
        return "It is a device, not a file";
      case DescriptionRefusal::kSocket:
        return "It is a socket, not a file";
      case DescriptionRefusal::kNotAFile:
        return "It is not a file";
      case DescriptionRefusal::kTooLong:
        return "It holds more than 10 MB, the most a description may hold";
      case DescriptionRefusal::kNotUtf8:
        return "It is not UTF-8 text";
      case DescriptionRefusal::kInputClosed:
        return "Standard input is closed";
      case DescriptionRefusal::kNotOpen:
        return "This process has nothing open under that number";
      case DescriptionRefusal::kNoFileNamedDash:
        return "There is no file named - in the working folder (/dev/stdin names standard input)";
    }
    return "It could not be read";
  }
};

std::error_code refusal(DescriptionRefusal why) {
  static const DescriptionRefusalCategory category;
  return {static_cast<int>(why), category};
}

// Anything that is neither a file nor a pipe: what it is.
std::error_code not_readable_kind(mode_t mode) {
  if (S_ISDIR(mode)) return refusal(DescriptionRefusal::kFolder);
  if (S_ISCHR(mode) || S_ISBLK(mode)) return refusal(DescriptionRefusal::kDevice);
  if (S_ISSOCK(mode)) return refusal(DescriptionRefusal::kSocket);
  return refusal(DescriptionRefusal::kNotAFile);
}

// Reads `fd` to its end, or to one byte past `limit`. Anything but a regular
// file may be non-blocking (a FIFO opened without waiting for a writer, or a
// descriptor handed over that way), so each read of it waits first until
// there is something to read or its writers have come and gone: a read
// before any writer came would end at once.
std::error_code read_to_end(int fd, bool wait_for_input, size_t limit, std::string* bytes) {
  char buffer[64 * 1024];
  while (bytes->size() <= limit) {
    const size_t want = std::min(sizeof buffer, limit + 1 - bytes->size());
    if (wait_for_input) {
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, -1) < 0) {
        if (errno == EINTR) continue;
        return {errno, std::system_category()};
      }
    }
    const ssize_t n = ::read(fd, buffer, want);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return {errno, std::system_category()};
    }
    if (n == 0) return {};
    bytes->append(buffer, static_cast<size_t>(n));
  }
  return {};
}

// The descriptor of this process that `file` names (/dev/stdin, /dev/fd/3,
// /proc/self/fd/0), if it names one. Opening such a path opens the file the
// descriptor has open, which is refused for a socket (the open fails) and
// for a terminal (a device); yet a socket pair or a terminal is what a
// parent process often hands over as standard input.
std::optional<int> own_descriptor(std::string_view file) {
  if (file == "/dev/stdin") return STDIN_FILENO;
  for (std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
    if (!file.starts_with(folder)) continue;
    const std::string_view digits = file.substr(folder.size());
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    int fd = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      fd = fd * 10 + (c - '0');
    }
    return fd;
  }
  return std::nullopt;
}

// Reads what `fd` has open to its end: a regular file is refused by its
// size before anything is read (a sparse file may claim far more than it
// stores), anything else as it is read, so that a writer that never stops
// cannot fill the memory.
Result<std::string> read_opened(const std::string& file, int fd, const struct stat& opened) {
  constexpr size_t kLimit = core::attachments::kMaxAttachmentBytes;
  const bool regular = S_ISREG(opened.st_mode);
  if (regular && static_cast<uint64_t>(opened.st_size) > kLimit) {
    return AppError::io(kDescriptionAction, file, refusal(DescriptionRefusal::kTooLong));
  }
  std::string bytes;
  if (const std::error_code error = read_to_end(fd, !regular, kLimit, &bytes)) {
    return AppError::io(kDescriptionAction, file, error);
  }
  if (bytes.size() > kLimit) return AppError::io(kDescriptionAction, file, refusal(DescriptionRefusal::kTooLong));
  if (!support::is_valid_utf8(bytes)) {
    // Where the text stops being UTF-8, as a ticket file's refusal says it.
    AppError error = AppError::io(kDescriptionAction, file, refusal(DescriptionRefusal::kNotUtf8));
    std::string message = error.message();
    message.pop_back();  // the cause's full stop: the place follows it
    error.set_message(message + ": " + support::describe_invalid_utf8(bytes) + ".");
    return error;
  }
  return bytes;
}

// The file the user names is read through a link to it, as a shell user
// expects. A pipe is read whole too: that is how a script hands over a text
// longer than an argument may be (`--description-file /dev/stdin`, or a
// FIFO, or `<(...)`). A file and a pipe alike are held to the attachments'
// 10 MB. A folder, a device or a socket is refused by what it is, before
// anything opens it: a device may never end. A descriptor of this process
// is read whatever it has open (a folder aside), held to the same limit.
Result<std::string> read_description_file(const std::string& file) {
  const auto failed = [&](const std::error_code& error) { return AppError::io(kDescriptionAction, file, error); };
  if (core::storage::holds_nul(file)) return failed(core::storage::nul_in_path_error());
  if (const std::optional<int> fd = own_descriptor(file)) {
    // A closed standard input was taken by /dev/null at the start, which
    // would read as an empty text.
    if (*fd == STDIN_FILENO && standard_input_was_closed()) return failed(refusal(DescriptionRefusal::kInputClosed));
    struct stat handed {};
    if (::fstat(*fd, &handed) != 0) {
      if (errno != EBADF) return AppError::io_errno(kDescriptionAction, file, errno);
      return failed(refusal(*fd == STDIN_FILENO ? DescriptionRefusal::kInputClosed : DescriptionRefusal::kNotOpen));
    }
    if (S_ISDIR(handed.st_mode)) return failed(refusal(DescriptionRefusal::kFolder));
    return read_opened(file, *fd, handed);
  }
  struct stat seen {};
  if (::stat(file.c_str(), &seen) != 0) {
    // "-" is a file name like any other here; when there is none, the words
    // say so and where standard input is, not that a file went missing.
    if (file == "-" && errno == ENOENT) return failed(refusal(DescriptionRefusal::kNoFileNamedDash));
    return AppError::io_errno(kDescriptionAction, file, errno);
  }
  if (!S_ISREG(seen.st_mode) && !S_ISFIFO(seen.st_mode)) return failed(not_readable_kind(seen.st_mode));

  // Opened without waiting (the open of a FIFO would wait for a writer, and
  // a device swapped in meanwhile must not hold it), then judged by what was
  // opened: the path may name something else by now.
  support::UniqueFd fd;
  do {
    fd.reset(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  } while (!fd.valid() && errno == EINTR);
  if (!fd.valid()) return AppError::io_errno(kDescriptionAction, file, errno);
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) return AppError::io_errno(kDescriptionAction, file, errno);
  if (!S_ISFIFO(opened.st_mode) && !S_ISREG(opened.st_mode)) return failed(not_readable_kind(opened.st_mode));
  return read_opened(file, fd.get(), opened);
}

}  // namespace

Result<std::optional<core::ticket::Status>> status(const Options& options) {
  TW_ASSIGN_OR_RETURN(std::optional<std::string> word, options.one("status"));
  if (!word) return std::optional<core::ticket::Status>();
  std::optional<core::ticket::Status> parsed = core::ticket::Status::parse(*word);
  if (!parsed) return not_one_of("status", core::ticket::Status::allowed_words(), *word);
  return parsed;
}

Result<std::optional<Priority>> priority(const Options& options) {
  TW_ASSIGN_OR_RETURN(std::optional<std::string> word, options.one("priority"));
  if (!word) return std::optional<Priority>();
  std::optional<Priority> parsed = Priority::parse(*word);
  if (!parsed) return not_one_of("priority", Priority::allowed_words(), *word);
  return parsed;
}

Status check_labels(const std::vector<std::string>& slugs, const core::project::Project& project) {
  for (const std::string& slug : slugs) {
    if (project.labels.find(slug) != project.labels.end()) continue;
    return AppError::parse_failed("The label " + support::debug_quoted(slug) +
                                  " is not defined in this project. Define it first with: tarnwick label add --slug " +
                                  slug + " --name <name>");
  }
  return ok_status();
}

PropertyFlags property_flags(Property property) {
  std::string option(property.word());
  return {option, "clear-" + option};
}

Result<std::optional<std::string>> property_value(const Options& options, const core::project::Project& project,
                                                  Property property) {
  TW_ASSIGN_OR_RETURN(std::optional<std::string> value, options.one(property_flags(property).option));
  if (!value) return std::optional<std::string>();
  TW_ASSIGN_OR_RETURN(std::string normalised, accepted(project, property, *value));
  return std::optional<std::string>(std::move(normalised));
}

Result<ClearableText> property_edit(const Options& options, const core::project::Project& project, Property property) {
  PropertyFlags flags = property_flags(property);
  TW_ASSIGN_OR_RETURN(std::optional<std::string> value, options.one(flags.option));
  bool cleared = options.has(flags.clear);
  if (value && cleared) return AppError::parse_failed("--" + flags.option + " and --" + flags.clear + " disagree");
  if (!value && !cleared) return ClearableText();
  if (!project.properties.enabled(property)) {
    auto refusal = project.properties.accept_edit(clearing(property));
    if (!refusal.ok()) return std::move(refusal).diagnostic().to_app_error();
  }
  if (cleared) return ClearableText::removal();
  TW_ASSIGN_OR_RETURN(std::string normalised, accepted(project, property, *value));
  return ClearableText::set(std::move(normalised));
}

Result<std::optional<std::string>> description(const Options& options) {
  TW_ASSIGN_OR_RETURN(std::optional<std::string> text, options.one("description"));
  TW_ASSIGN_OR_RETURN(std::optional<std::string> file, options.one("description-file"));
  if (text && file) return AppError::parse_failed("--description and --description-file disagree");
  if (file) {
    TW_ASSIGN_OR_RETURN(std::string read, read_description_file(*file));
    return std::optional<std::string>(std::move(read));
  }
  return text;
}

std::vector<ChecklistToggle> toggles(const Options& options) {
  std::vector<ChecklistToggle> out;
  for (std::string& id : options.many("check")) out.push_back({std::move(id), true});
  for (std::string& id : options.many("uncheck")) out.push_back({std::move(id), false});
  return out;
}

Result<std::optional<ChecklistMove>> moved_item(const Options& options) {
  TW_ASSIGN_OR_RETURN(std::optional<std::string> after, options.one("after"));
  TW_ASSIGN_OR_RETURN(std::optional<std::string> item, options.one("move-item"));
  if (item) return std::optional<ChecklistMove>(ChecklistMove{std::move(*item), std::move(after)});
  if (after) return AppError::parse_failed("--after needs --move-item");
  return std::optional<ChecklistMove>();
}

Result<std::optional<ChecklistTextEdit>> edited_item(const Options& options) {
  TW_ASSIGN_OR_RETURN(std::optional<std::string> text, options.one("item-text"));
  TW_ASSIGN_OR_RETURN(std::optional<std::string> item, options.one("edit-item"));
  if (item && text) return std::optional<ChecklistTextEdit>(ChecklistTextEdit{std::move(*item), std::move(*text)});
  if (item) return AppError::parse_failed("--edit-item needs --item-text");
  if (text) return AppError::parse_failed("--item-text needs --edit-item");
  return std::optional<ChecklistTextEdit>();
}

Status check_checklist_agrees(const TicketEdit& edit) {
  const auto disagree = [](std::string_view one, std::string_view other, std::string_view id) {
    return AppError::parse_failed("--" + std::string(one) + " and --" + std::string(other) + " disagree on " +
                                  support::debug_quoted(id));
  };
  for (const ChecklistToggle& checked : edit.checklist) {
    if (!checked.checked) continue;
    for (const ChecklistToggle& unchecked : edit.checklist) {
      if (!unchecked.checked && unchecked.item_id == checked.item_id) {
        return disagree("check", "uncheck", checked.item_id);
      }
    }
  }
  if (!edit.remove_checklist_item) return ok_status();
  const std::string& removed = *edit.remove_checklist_item;
  for (const ChecklistToggle& toggle : edit.checklist) {
    if (toggle.item_id == removed) return disagree("remove-item", toggle.checked ? "check" : "uncheck", removed);
  }
  if (edit.edit_checklist_item && edit.edit_checklist_item->item_id == removed) {
    return disagree("remove-item", "edit-item", removed);
  }
  if (edit.move_checklist_item && edit.move_checklist_item->item_id == removed) {
    return disagree("remove-item", "move-item", removed);
  }
  return ok_status();
}

}  // namespace tarnwick::cli
