// Reading a call's arguments by the keys and kinds its command names.
//
// The body is JSON text (empty: no arguments) or raw bytes. Keys are read in
// the command's order; keys it does not name are ignored, and a value that
// is not an object holds no keys. The first argument that cannot be read
// ends the reading with the text the page receives:
//
//   invalid args `{key}` for command `{command}`: {reason}
//
// where the reason is "command {command} missing required key {key}", or
// "command {command} expected a value for key {key} but the IPC call used a
// bytes payload", or the JSON reader's own message. A body that is not JSON
// at all is refused as "invalid args for command `{command}`: the body is
// not JSON: {parser's reason}". A command without JSON arguments reads
// nothing, so raw bytes sent to it do not stop it.
//
// Pure functions of the request; any thread.
#ifndef TARNWICK_LIB_ARGUMENTS_H_
#define TARNWICK_LIB_ARGUMENTS_H_

#include <string>
#include <variant>

#include "lib/command.h"
#include "shell/ipc.h"
#include "support/json_reader.h"

namespace tarnwick::lib {

// The plain text a call is refused with.
struct ArgumentRefusal {
  std::string text;
};

std::variant<Arguments, ArgumentRefusal> read_arguments(const Command& command, const shell::Request& request);

// `rootPath`, `name`, `key`, `theme`, all required strings, no other key; or
// an array of four strings in that order.
support::JsonRead<CreateProjectRequest> read_create_project_request(const support::Json& value);

}  // namespace tarnwick::lib

#endif  // TARNWICK_LIB_ARGUMENTS_H_
