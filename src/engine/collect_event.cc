/*
 * Turns one file notification, or one notification error, into its share of a burst: counts added
 * to the caller's map and flags in the returned Collected. Event paths pass through ticket_target,
 * which compares path components without asking the file system. The counts in `changed` build up
 * across calls, while the set of names already seen lasts for a single event.
 */
#include "engine/collect_event.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <system_error>

#include "core/storage/ticket_key.h"
#include "support/utf8.h"

namespace tarnwick::engine {

namespace {

constexpr std::string_view kTicketFileName = "ticket.md";

}  // namespace

void print_local_diagnostic(std::string_view message) {
  if (std::getenv("TARNWICK_LOCAL_DIAGNOSTIC") == nullptr) return;
  std::string line = "TARNWICK_LOCAL_DIAGNOSTIC ";
  line.append(message);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

std::optional<std::filesystem::path> ticket_target(const std::filesystem::path& path,
                                                   const std::filesystem::path& tickets_folder) {
  auto part = path.begin();
  for (auto folder = tickets_folder.begin(); folder != tickets_folder.end(); ++folder, ++part) {
    // Whole components are compared, so /p/.tarnwick/ticketsX/TW-1 stops at `ticketsX` although
    // its text starts like the folder. The end test comes first because an end iterator must not
    // be dereferenced.
    if (part == path.end() || *part != *folder) return std::nullopt;
  }
  if (part == path.end()) return std::nullopt;
  const std::string key = part->string();
  if (!support::is_valid_utf8(key) || !core::storage::valid_ticket_key(key)) return std::nullopt;
  ++part;
  if (part != path.end()) {
    if (part->native() != kTicketFileName) return std::nullopt;
    if (++part != path.end()) return std::nullopt;
  }
  // Both accepted forms give this same path, so sets and maps keyed by it see one file.
  return tickets_folder / key / kTicketFileName;
}

Collected collect_file_error(const FileEventError& error, const DiagnosticPrinter& diagnostic) {
  if (error.cause == std::errc::no_such_file_or_directory) return {};
  // An empty std::function would throw when called, so a caller may pass none; the rebuild is
  // asked for either way.
  if (diagnostic) diagnostic(kOverflowDiagnostic);
  return Collected{false, core::model::RebuildReason::kOverflow};
}

Collected collect_file_event(const FileEvent& event, const std::filesystem::path& tickets_folder,
                             ChangedFiles& changed) {
  Collected collected;
  std::set<std::filesystem::path> named;
  for (const std::filesystem::path& path : event.paths) {
    if (path == tickets_folder) {
      collected.check_availability = true;
      continue;
    }
    std::optional<std::filesystem::path> target = ticket_target(path, tickets_folder);
    if (!target || !named.insert(*target).second) continue;
    // A path new to the map starts at zero, so its first event makes it 1.
    ++changed[*target];
  }
  return collected;
}

}  // namespace tarnwick::engine
