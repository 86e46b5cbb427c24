#include "cli/run.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <vector>

#include "cli/dispatch.h"
#include "cli/json_output.h"
#include "cli/standard_input.h"
#include "cli/usage.h"
#include "support/debug_quote.h"
#include "support/utf8.h"

namespace tarnwick::cli {

namespace {

Printed failure(const AppError& error) { return {1, "", render(error_envelope(error)) + "\n"}; }

Printed internal_failure(std::string_view what) {
  return failure(AppError(ErrorCode::kInternal, "The command stopped unexpectedly: " + std::string(what),
                          /*recoverable=*/false));
}

void write_all(std::FILE* stream, const std::string& text) {
  // A failed write (a closed pipe, a full disk) cannot be reported anywhere
  // useful; the status already says how the command went.
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// Runs one command; with `keep`, the answer's value is moved there instead of
// being freed here.
Printed run_keeping(std::span<const std::string> args, support::Json* keep) {
  try {
    // The command line is read as UTF-8; other bytes are refused before they
    // can reach a file name or a ticket.
    for (const std::string& arg : args) {
      if (!support::is_valid_utf8(arg)) {
        return failure(AppError::parse_failed("Arguments must be UTF-8 text; found " + support::debug_quoted(arg)));
      }
    }
    Outcome outcome = dispatch(args);
    if (std::holds_alternative<UsageRequest>(outcome)) return {0, std::string(usage_text()), ""};
    if (const auto* error = std::get_if<AppError>(&outcome)) return failure(*error);
    if (auto* printed = std::get_if<PrintedJson>(&outcome)) {
      std::string out = std::move(printed->text);
      out += '\n';
      return {0, std::move(out), ""};
    }
    support::Json& answer = std::get<support::Json>(outcome);
    Printed printed{0, render(answer) + "\n", ""};
    if (keep != nullptr) *keep = std::move(answer);
    return printed;
  } catch (const std::exception& e) {
    return internal_failure(e.what());
  } catch (...) {
    return internal_failure("unknown exception");
  }
}

}  // namespace

Printed run_with(std::span<const std::string> args) { return run_keeping(args, nullptr); }

int run(int argc, char** argv) {
  hold_standard_input();
  std::signal(SIGPIPE, SIG_IGN);
  Printed printed;
  try {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    // The answer outlives the run on purpose: a listing of a large project
    // is tens of thousands of small allocations, and handing them back one
    // by one just before the process ends only delays its end. The system
    // takes them back at once.
    static support::Json* const kept = new support::Json();
    printed = run_keeping(args, kept);
  } catch (...) {
    // Only running out of memory gets here: the envelope is a constant so
    // that printing it needs no allocation.
    static constexpr char kLastResort[] =
        "{\n  \"error\": {\n    \"code\": \"internal\",\n    \"message\": \"The command stopped "
        "unexpectedly\",\n    \"recoverable\": false\n  }\n}\n";
    std::fputs(kLastResort, stderr);
    std::fflush(stderr);
    return 1;
  }
  write_all(stdout, printed.out);
  write_all(stderr, printed.err);
  return printed.status;
}

}  // namespace tarnwick::cli
