// Command-line arguments from outside: the input is split at NUL bytes into
// arguments, read against the widest command's options, and every accessor
// and the rendering of what was read must hold up. Dispatch itself is not
// driven here, since its handlers read and write project folders.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/json_output.h"
#include "cli/options.h"

namespace {

constexpr std::string_view kValues[] = {"path", "title", "label", "agent-id", "agent-name", "description"};
constexpr std::string_view kFlags[] = {"archive", "unarchive", "clear-labels"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tarnwick::cli::Options;
  std::vector<std::string> args;
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  args.push_back(std::move(current));

  tarnwick::Result<Options> options = Options::parse(args, kValues, kFlags);
  if (!options.ok()) {
    if (options.error().message().empty()) std::abort();
    (void)tarnwick::cli::render(tarnwick::cli::error_envelope(options.error()));
    return 0;
  }
  size_t seen = options->positionals().size();
  for (const auto& [name, values] : options->values()) seen += values.size();
  if (seen > args.size()) std::abort();  // every value comes from one argument
  for (std::string_view name : kValues) {
    auto one = options->one(name);
    auto many = options->many(name);
    if (one.ok() != (many.size() <= 1)) std::abort();
    if (one.ok() && one->has_value() && **one != many.front()) std::abort();
  }
  (void)options->subject();
  tarnwick::support::Json printed = options->values();
  (void)tarnwick::cli::render(printed);
  return 0;
}
