/*
 * Sorts a command's arguments, in one pass from left to right, into positionals and a map from
 * option name to values. Parsing refuses an unknown name, a flag with a value and a value option
 * with nothing after it. Repeated and absent options pass through, and the accessors one, require
 * and subject turn them into errors only when a command asks.
 */
#include "cli/options.h"

#include <algorithm>

namespace tarnwick::cli {

// A bare "--" counts as an option with an empty name, which parse then looks up like any other;
// "-" and "-x" are positionals.
bool is_option(std::string_view arg) { return arg.size() >= 2 && arg.substr(0, 2) == "--"; }

namespace {

bool contains(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace

// Value options and flags are merged before sorting, so the list does not show which kind a name
// is.
std::string option_list(std::span<const std::string_view> value_options, std::span<const std::string_view> flags) {
  std::vector<std::string> names;
  for (std::string_view name : value_options) names.push_back("--" + std::string(name));
  for (std::string_view name : flags) names.push_back("--" + std::string(name));
  std::sort(names.begin(), names.end());
  return join(names, ", ");
}

Result<Options> Options::parse(std::span<const std::string> args, std::span<const std::string_view> value_options,
                               std::span<const std::string_view> flags) {
  Options options;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (!is_option(arg)) {
      options.positionals_.emplace_back(arg);
      continue;
    }
    std::string_view rest = arg.substr(2);
    // Only the first '=' splits: "title=a=b" gives the name "title" and the value "a=b". Without
    // one, the name is the whole rest.
    size_t equals = rest.find('=');
    std::string name(rest.substr(0, equals));
    // Optional, so that "--title=" (an empty value) differs from "--title" (the value is the next
    // argument).
    std::optional<std::string> inline_value;
    if (equals != std::string_view::npos) inline_value = std::string(rest.substr(equals + 1));

    if (contains(flags, name)) {
      if (inline_value) return AppError::parse_failed("--" + name + " takes no value");
      // The empty text records one use of the flag, so has() finds the name and repeats can be
      // counted.
      options.values_[name].emplace_back();
    } else if (contains(value_options, name)) {
      if (inline_value) {
        options.values_[name].push_back(std::move(*inline_value));
      } else if (i + 1 < args.size()) {
        // Advancing i here consumes the value, so it is not read again as an option or positional
        // even if it begins with "--".
        options.values_[name].push_back(args[++i]);
      } else {
        return AppError::parse_failed("--" + name + " needs a value");
      }
    } else {
      return AppError::parse_failed("Unknown option --" + name + ". This command takes " +
                                    option_list(value_options, flags));
    }
  }
  return options;
}

Result<std::optional<std::string>> Options::one(std::string_view name) const {
  auto found = values_.find(name);
  if (found == values_.end()) return std::optional<std::string>();
  if (found->second.size() > 1) return AppError::parse_failed("--" + std::string(name) + " was given more than once");
  // front() needs a non-empty list, which holds because parse adds a value whenever it creates an
  // entry.
  return std::optional<std::string>(found->second.front());
}

Result<std::string> Options::require(std::string_view name) const {
  // A repeated option comes back as the error from one(); only absence is judged here.
  TW_ASSIGN_OR_RETURN(std::optional<std::string> value, one(name));
  if (!value) return AppError::parse_failed("--" + std::string(name) + " is required");
  // An empty value, as from "--title=", counts as given.
  return std::move(*value);
}

std::vector<std::string> Options::many(std::string_view name) const {
  auto found = values_.find(name);
  if (found == values_.end()) return {};
  return found->second;
}

Result<std::string> Options::subject() const {
  if (positionals_.empty()) return AppError::parse_failed("This command needs a ticket key, such as TW-1");
  if (positionals_.size() > 1) {
    // Names every positional, so the user sees which words were taken as keys.
    return AppError::parse_failed("This command takes one ticket key; found " + join(positionals_, ", "));
  }
  return positionals_.front();
}

}  // namespace tarnwick::cli
