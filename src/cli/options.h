// The options and positionals of one command, read from the arguments that
// follow its two command words.
//
// An argument of two or more characters beginning with "--" is an option:
// "--name value", "--name=value" or, for a flag, "--name". Everything else is
// a positional. A value option takes the next argument whatever it looks like
// ("--title --status" gives the title "--status"). Options are only read
// here; what a missing or repeated one means is up to the accessor the
// command uses.
#ifndef TARNWICK_CLI_OPTIONS_H_
#define TARNWICK_CLI_OPTIONS_H_

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.h"

namespace tarnwick::cli {

// Whether a word of the command line names an option ("--" and more).
bool is_option(std::string_view arg);

class Options {
 public:
  // Reads `args` against the command's value options and flags (names
  // without the leading "--"). Stops at the first error:
  //   "Unknown option --{name}. This command takes {list}"
  //   "--{name} takes no value"   (a flag given "=...")
  //   "--{name} needs a value"    (a value option as the last argument)
  static Result<Options> parse(std::span<const std::string> args, std::span<const std::string_view> value_options,
                               std::span<const std::string_view> flags);

  // Absent: nothing; once: the value; more often: "--{name} was given more
  // than once".
  Result<std::optional<std::string>> one(std::string_view name) const;
  // As `one`, and absent is "--{name} is required".
  Result<std::string> require(std::string_view name) const;
  // Every value in the order given; empty when absent.
  std::vector<std::string> many(std::string_view name) const;
  // Whether the option (a flag, typically) was given at all.
  bool has(std::string_view name) const { return values_.find(name) != values_.end(); }
  // The one positional, a ticket key whose grammar the store checks later.
  Result<std::string> subject() const;

  const std::vector<std::string>& positionals() const { return positionals_; }
  // Option name to its values in the order given; a flag holds one empty
  // text per occurrence.
  const std::map<std::string, std::vector<std::string>, std::less<>>& values() const { return values_; }

 private:
  std::vector<std::string> positionals_;
  std::map<std::string, std::vector<std::string>, std::less<>> values_;
};

// The "{list}" of the unknown-option message: every name with "--", sorted
// by bytes, joined by ", ".
std::string option_list(std::span<const std::string_view> value_options, std::span<const std::string_view> flags);

}  // namespace tarnwick::cli

#endif  // TARNWICK_CLI_OPTIONS_H_
