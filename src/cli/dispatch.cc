/*
 * Picks a command by the leading words, parses the remaining arguments against that command's
 * option lists and runs its handler, stopping at the first step that fails.
 */
#include "cli/dispatch.h"

#include "cli/commands.h"
#include "cli/options.h"
#include "support/debug_quote.h"
#include "support/utf8.h"

namespace tarnwick::cli {

namespace {

AppError unknown_command(std::span<const std::string> words) {
  std::string joined;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += words[i];
  }
  return AppError::parse_failed("Unknown command " + support::debug_quoted(support::trim(joined)));
}

}  // namespace

Outcome dispatch(std::span<const std::string> args) {
  if (args.empty() || args[0].empty() || is_option(args[0])) return UsageRequest{};

  size_t word_count = 0;
  while (word_count < args.size() && !is_option(args[word_count])) ++word_count;
  std::span<const std::string> words = args.first(word_count);
  if (words[0] == "help") return UsageRequest{};

  const Command* command = words.size() >= 2 ? find_command(words[0], words[1]) : nullptr;
  if (command == nullptr || command->handler == nullptr) return unknown_command(words);

  // Drops the two command words, not all the leading words: for "ticket show 7 --path p" the words
  // are ticket, show and 7, and the parser receives 7, --path and p.
  Result<Options> options = Options::parse(args.subspan(2), command->value_options, command->flags);
  if (!options.ok()) return std::move(options).error();
  Result<Answer> answer = command->handler(*options);
  if (!answer.ok()) return std::move(answer).error();
  // Moves out whichever alternative the answer holds and converts it to an Outcome.
  return std::visit([](auto&& value) -> Outcome { return std::move(value); }, std::move(answer).value());
}

}  // namespace tarnwick::cli
