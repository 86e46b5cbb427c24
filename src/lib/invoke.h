// The IPC invoke handler: every call of the page, matched by its exact,
// case-sensitive command name against the command table, its arguments read
// by their keys, its handles taken, its body run in the command's execution
// class and the call answered exactly once.
//
// Answers: the body's value as compact JSON; its AppError as a JSON object
// (code, context, message, recoverable); arguments that cannot be read as
// plain text (arguments.h). A name the table does not hold is left to the
// shell, unanswered ("Command {name} not found").
#ifndef TARNWICK_LIB_INVOKE_H_
#define TARNWICK_LIB_INVOKE_H_

#include "lib/command.h"
#include "shell/application.h"
#include "shell/ipc.h"

namespace tarnwick::lib {

// The handler the shell installs, over the desktop's command table.
// Synchronous commands are answered before it returns; the others from a
// task of `app`'s runtime. Returns false, leaving the request untouched, for
// a name that is not a command.
bool invoke_handler(shell::Application& app, shell::Request& request);

// The same over any table, which must outlive every call it takes.
bool dispatch(const CommandTable& table, shell::Application& app, shell::Request& request);

// Every command of the desktop application.
const CommandTable& command_table();

}  // namespace tarnwick::lib

#endif  // TARNWICK_LIB_INVOKE_H_
