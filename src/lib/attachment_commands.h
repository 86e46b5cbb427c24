// The bodies of the commands that put files into tickets and hand them back
// to the system: the two file dialogs, which park each picked path under a
// token; attaching a chosen file, bytes the page holds, or a file already in
// the ticket's attachments folder; a chosen file as a reference; and opening
// or showing an attachment or a reference.
//
// Threads: the dialog, attach and reattach commands run as tasks of the
// asynchronous runtime (a dialog blocks its task, never the main thread);
// the others on the main thread. The chosen-file table in AppState is their
// only shared thing, and a token is taken by exactly one command. Copying,
// checks, naming, the content-hash check and the write are the engine's.
#ifndef TARNWICK_LIB_ATTACHMENT_COMMANDS_H_
#define TARNWICK_LIB_ATTACHMENT_COMMANDS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app_state/app_state.h"
#include "lib/command.h"
#include "shell/application.h"
#include "support/json.h"

namespace tarnwick::lib::attachment_commands {

// One file picked in a dialog, as the page sees it: the path stays behind in
// AppState under `token`.
struct ChosenFile {
  std::string token;
  // The last component of the path; "file" when there is none or it is not
  // UTF-8.
  std::string name;
  // Following links; 0 when the file's metadata cannot be read.
  uint64_t size = 0;

  friend bool operator==(const ChosenFile&, const ChosenFile&) = default;
};

// {"token", "name", "size"}.
support::OrderedJson to_json(const ChosenFile& file);

// Shows a file-open dialog with `title` and nothing else (no filter, folder
// or proposed name), for one file or several, and waits for it on this
// thread (never the main one). Each picked local file is held in `state`
// under a new token, in the dialog's order; entries that are not local
// files are skipped. Cancelled: nothing.
std::vector<ChosenFile> choose_files(shell::Application& app, app_state::AppState& state, const std::string& title,
                                     bool multiple);

// "An attach request arrived without a readable {header}": internal, not
// recoverable.
AppError unreadable_header(std::string_view header);

// The first value of `header` (a lower-case name) percent-decoded to UTF-8:
// present, every byte visible ASCII (32 to 126) or a tab, and decoding to
// UTF-8; an empty value is an empty text. Otherwise unreadable_header.
Result<std::string> read_attach_header(const std::vector<std::pair<std::string, std::string>>& headers,
                                       std::string_view header);

CommandResult choose_files_to_attach(const CommandCall& call);
CommandResult choose_reference(const CommandCall& call);
CommandResult attach_chosen(const CommandCall& call);
CommandResult add_chosen_reference(const CommandCall& call);
CommandResult attach_bytes(const CommandCall& call);
CommandResult reattach_attachment(const CommandCall& call);
CommandResult open_attachment(const CommandCall& call);
CommandResult reveal_attachment(const CommandCall& call);
CommandResult open_reference(const CommandCall& call);
CommandResult reveal_reference(const CommandCall& call);

}  // namespace tarnwick::lib::attachment_commands

#endif  // TARNWICK_LIB_ATTACHMENT_COMMANDS_H_
