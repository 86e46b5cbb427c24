// The table of commands: the two words that select each one, the options it
// reads and its handler. Dispatch, the unknown-option message and the test
// that checks the tool offers what users are told about all read this one
// table.
#ifndef TARNWICK_CLI_COMMANDS_H_
#define TARNWICK_CLI_COMMANDS_H_

#include <cstddef>
#include <span>
#include <string_view>
#include <variant>

#include "cli/json_output.h"
#include "cli/options.h"
#include "core/error/result.h"
#include "support/json.h"

namespace tarnwick::cli {

// What a command answers: a value to print, or its JSON already printed.
using Answer = std::variant<support::Json, PrintedJson>;

// A command's handler, of either kind: one that answers a value, or one that
// answers its JSON printed (a listing too large to be built as a value
// first). Null for "help".
class Handler {
 public:
  using Value = Result<support::Json> (*)(const Options& options);
  using Printing = Result<PrintedJson> (*)(const Options& options);

  // Implicit, so that the table's rows name plain functions.
  Handler(std::nullptr_t) {}                           // NOLINT
  Handler(Value value) : value_(value) {}              // NOLINT
  Handler(Printing printing) : printing_(printing) {}  // NOLINT

  Result<Answer> operator()(const Options& options) const;
  friend bool operator==(const Handler& handler, std::nullptr_t) {
    return handler.value_ == nullptr && handler.printing_ == nullptr;
  }

 private:
  Value value_ = nullptr;
  Printing printing_ = nullptr;
};

struct Command {
  std::string_view group;  // "project", "label", "ticket" or "help"
  std::string_view verb;   // empty for "help", which is one word
  std::span<const std::string_view> value_options;
  std::span<const std::string_view> flags;
  Handler handler;  // null for "help", which prints the usage text
};

// Every command, in the order the usage text lists them, "help" last.
std::span<const Command> commands();

// The command for the two words (exact, case-sensitive), or nullptr.
// "help" is found with an empty verb.
const Command* find_command(std::string_view group, std::string_view verb);

}  // namespace tarnwick::cli

#endif  // TARNWICK_CLI_COMMANDS_H_
