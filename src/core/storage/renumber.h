// Renumbering one of two tickets minted with the same key.
//
// Two writers that each minted a key by hand (or a copy of a folder) can
// leave two tickets under one key and one folder path, told apart only by
// the id in their front matter. renumber_ticket_as gives the ticket with
// the named id a free key on the same number: it claims the new key's
// folder exclusively (the same claim key minting uses, so it never takes a
// key another writer is creating), rewrites the ticket under the new key
// with one activity event, moves its folder with everything in it, and
// lists the project files that still mention the old key for the caller to
// fix by hand.
//
// A failure before the folder moved leaves the ticket as it was and removes
// the claimed folder; a failure of the final replacement (another writer
// changed the file since it was read, among others) moves the folder back.
// Any thread may call these; nothing is kept between calls.
#ifndef TARNWICK_CORE_STORAGE_RENUMBER_H_
#define TARNWICK_CORE_STORAGE_RENUMBER_H_

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error/result.h"
#include "core/storage/file_system.h"
#include "core/ticket/ticket.h"
#include "support/json.h"

namespace tarnwick::core::storage {

// What a renumbering did.
struct Renumbered {
  std::string from;  // the old key, as typed
  std::string to;    // the new key
  // The new ticket.md relative to the project: .tarnwick/tickets/TW-12m/ticket.md.
  std::string path;
  std::vector<std::string> references;         // files still mentioning `from`, relative, sorted
  bool references_truncated = false;           // the scan stopped at its hit limit
  std::vector<std::string> references_unread;  // files the scan could not read, relative, sorted

  friend bool operator==(const Renumbered&, const Renumbered&) = default;
};

// {"from", "path", "references", "referencesTruncated", "referencesUnread",
// "to"}: the keys sorted, as the command line prints every answer.
support::Json to_json(const Renumbered& renumbered);

// The text without its last character and that character when it is an
// ASCII letter (either case); else the whole text and none.
std::pair<std::string, std::optional<char>> split_key_suffix(std::string_view text);

// The 24 letters of kKeySuffixAlphabet in alphabet order, starting at one
// drawn with random_key_suffix and wrapping around.
std::array<char, 24> alphabet_from_a_random_start();

// Renumbers the ticket `key` of the project at `root` (project key
// `project_key`) whose front-matter id is exactly `expected_id`, as `actor`
// at `now` (RFC 3339 text). Refusals, each leaving the project as it was:
// the store's errors for the key and the file; a file that does not parse
// ("Tarnwick will not renumber a ticket it cannot parse. ..."); another id
// ("{key} carries id {actual}, and --id named {given}. ..."); a ticket
// folder that is a link to another ticket's ("Resolved ticket path escapes
// the selected project"); no letter left on the number ("Every key on
// number {number} is already taken, ..."); and the io errors of claiming
// and moving the folder and of replacing the file.
Result<Renumbered> renumber_ticket_as(const std::filesystem::path& root, std::string_view project_key,
                                      std::string_view key, std::string_view expected_id, std::string_view now,
                                      const ticket::Actor& actor);
Result<Renumbered> renumber_ticket_as(FileSystem& fs, const std::filesystem::path& root, std::string_view project_key,
                                      std::string_view key, std::string_view expected_id, std::string_view now,
                                      const ticket::Actor& actor);

}  // namespace tarnwick::core::storage

#endif  // TARNWICK_CORE_STORAGE_RENUMBER_H_
