// Folding one file notification into a burst: which ticket files it names,
// whether it concerns the tickets folder itself, and whether it asks for a
// full rebuild because notifications were lost.
//
// Pure apart from the optional diagnostic line; no file is touched here, so
// a storm of notifications costs only path arithmetic.
#ifndef TARNWICK_ENGINE_COLLECT_EVENT_H_
#define TARNWICK_ENGINE_COLLECT_EVENT_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <variant>

#include "core/model/events.h"
#include "engine/watch_sources.h"

namespace tarnwick::engine {

// Ticket file path (<tickets folder>/<KEY>/ticket.md) -> the number of
// notifications of the burst that named it. Ordered by path, component by
// component, which is the order a burst is brought in.
using ChangedFiles = std::map<std::filesystem::path, uint64_t>;

// "watcher overflow or dropped filesystem events; rebuilding index"
inline constexpr std::string_view kOverflowDiagnostic =
    "watcher overflow or dropped filesystem events; rebuilding index";

struct Collected {
  bool check_availability = false;
  std::optional<core::model::RebuildReason> rebuild;
};

// Prints "TARNWICK_LOCAL_DIAGNOSTIC {message}" and a newline to standard
// output when that environment variable is set (to anything, empty too).
void print_local_diagnostic(std::string_view message);

using DiagnosticPrinter = std::function<void(std::string_view message)>;

// A notification error that is not "not found" asks for an overflow rebuild
// (and prints the diagnostic); "not found" is ignored. An event adds each
// ticket file it names to `changed`, once per event however many of its
// paths lead there; a path equal to the tickets folder sets the check flag.
Collected collect_file_error(const FileEventError& error, const DiagnosticPrinter& diagnostic);
Collected collect_file_event(const FileEvent& event, const std::filesystem::path& tickets_folder,
                             ChangedFiles& changed);

// The ticket file a path under the tickets folder stands for: the folder of
// a ticket itself or its ticket.md, with a valid ticket key as folder name.
std::optional<std::filesystem::path> ticket_target(const std::filesystem::path& path,
                                                   const std::filesystem::path& tickets_folder);

}  // namespace tarnwick::engine

#endif  // TARNWICK_ENGINE_COLLECT_EVENT_H_
