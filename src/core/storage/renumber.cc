/*
 * Gives one ticket a new key on the same number. The ticket is read and its id compared, a free
 * key is claimed by creating its folder, the new text is built in memory, the old folder is
 * renamed onto the claimed one, and the file is replaced there. The order matters: until the
 * rename, undoing means removing one empty folder, and after it, renaming back. The content hash
 * of the first read travels to the last step, where it exposes a change made in between. The
 * search for mentions runs once all that has succeeded.
 */
#include "core/storage/renumber.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "core/references/reference_scan.h"
#include "core/references/relative_path.h"
#include "core/storage/atomic_write.h"
#include "core/storage/project_paths.h"
#include "core/storage/ticket_file.h"
#include "core/storage/ticket_key.h"
#include "core/storage/write_seams.h"
#include "core/ticket/rekey.h"
#include "support/ascii.h"

namespace tarnwick::core::storage {
namespace {

// The third argument marks the error recoverable. `number` comes without its letter, so the
// message says 12 when the ticket is TW-12k.
AppError nowhere_to_go(std::string_view number, std::string_view key) {
  return AppError(ErrorCode::kIo,
                  "Every key on number " + std::string(number) + " is already taken, so " + std::string(key) +
                      " has nowhere to go. Renumber one of the others first.",
                  true)
      .with_context("ticketKey", std::string(key));
}

AppError other_id(std::string_view key, std::string_view actual, std::string_view given) {
  return AppError::parse_failed(std::string(key) + " carries id " + std::string(actual) + ", and --id named " +
                                std::string(given) +
                                ". Two tickets that collided share a key and a path and differ only in their id, so "
                                "the id is what says which of them this renumbers. Read it from the frontmatter of "
                                "the file you mean.")
      .with_context("ticketKey", std::string(key))
      .with_context("actualId", std::string(actual));
}

// The ticket file of `key`, provided it is that folder's own, it parses and
// it carries `expected_id`; its canonical path in *path.
Result<TicketFile> read_ticket_to_renumber(FileSystem& fs, const std::filesystem::path& root,
                                           std::string_view project_key, const std::string& key,
                                           std::string_view expected_id, std::filesystem::path* path) {
  TW_ASSIGN_OR_RETURN(*path, resolve_ticket_path(root, key));
  // The canonical path may lie in another ticket's folder when this one's
  // folder or file is a link to it; renumbering would then move the other
  // ticket. Only a folder that holds its own ticket.md is renumbered.
  if (directory_key(*path) != key) {
    return AppError(ErrorCode::kPermissionDenied, "Resolved ticket path escapes the selected project", false)
        .with_context("ticketKey", key);
  }
  TW_ASSIGN_OR_RETURN(TicketFile file, read_ticket_file_to_build_on(fs, *path, project_key));
  const ticket::TicketDocument* document = file.parsed();
  if (document == nullptr) {
    const Diagnostic& diagnostic = file.document.diagnostic();
    // Only the message is replaced; the error keeps the code and the context the diagnostic gave
    // it, such as the line.
    AppError error = diagnostic.to_app_error();
    error.set_message("Tarnwick will not renumber a ticket it cannot parse. Fix " + key +
                      " in an editor first: " + diagnostic.message);
    return std::move(error).with_context("ticketKey", key);
  }
  if (document->ticket.id != expected_id) return other_id(key, document->ticket.id, expected_id);
  return file;
}

// An empty folder that already exists on disk. Whoever receives one must move the ticket onto it
// or remove it, or the letter stays taken.
struct ClaimedKey {
  std::string key;
  std::filesystem::path folder;
};

// A free key on the number of `old_key`, its folder created exclusively (the
// claim key minting uses, so it never takes a key another writer is
// creating), trying the letters from a random start.
Result<ClaimedKey> claim_key_on_same_number(FileSystem& fs, const std::filesystem::path& tickets,
                                            std::string_view project_key, const std::string& old_key) {
  const size_t dash = old_key.find('-');
  if (dash == std::string::npos) return key_error(old_key);
  // TW-12k and TW-12 both give 12 here, so a key without a letter takes the same path.
  const std::string number = split_key_suffix(std::string_view(old_key).substr(dash + 1)).first;
  for (const char letter : alphabet_from_a_random_start()) {
    const std::string candidate = std::string(project_key) + "-" + number + letter;
    if (candidate == old_key) continue;
    if (!valid_ticket_key(candidate)) return key_error(candidate);
    const std::filesystem::path folder = tickets / candidate;
    // Creating the folder is both the test and the claim. Looking for it first would leave a gap
    // in which another writer could take the letter; here the later of two writers gets
    // file_exists and goes on to its next candidate.
    const std::error_code made = fs.make_directory(folder, 0777);
    if (made == std::errc::file_exists) continue;
    // Errors other than a taken name end the search at once instead of being reported as a full
    // number.
    if (made) return AppError::io("Claiming the renumbered ticket directory", folder, made);
    return ClaimedKey{candidate, folder};
  }
  return nowhere_to_go(number, old_key);
}

// What the renumbering did, with the project files that still mention the
// old key.
Renumbered renumbered_from(const std::filesystem::path& root, const std::string& old_key, const ClaimedKey& claimed,
                           const std::filesystem::path& new_path) {
  // The moved ticket names the old key in its newest event, so its folder is passed along to keep
  // it out of the hits.
  references::ReferenceScan scan = references::paths_mentioning_key(root, old_key, claimed.folder);
  Renumbered renumbered;
  renumbered.from = old_key;
  renumbered.to = claimed.key;
  renumbered.path = references::relative_to(root, new_path);
  renumbered.references = std::move(scan.hits);
  renumbered.references_truncated = scan.truncated;
  renumbered.references_unread = std::move(scan.unread);
  return renumbered;
}

}  // namespace

support::Json to_json(const Renumbered& renumbered) {
  support::Json out = support::Json::object();
  out["from"] = renumbered.from;
  out["to"] = renumbered.to;
  out["path"] = renumbered.path;
  out["references"] = renumbered.references;
  out["referencesTruncated"] = renumbered.references_truncated;
  out["referencesUnread"] = renumbered.references_unread;
  return out;
}

std::pair<std::string, std::optional<char>> split_key_suffix(std::string_view text) {
  if (!text.empty() && support::is_ascii_letter(text.back())) {
    return {std::string(text.substr(0, text.size() - 1)), text.back()};
  }
  return {std::string(text), std::nullopt};
}

std::array<char, 24> alphabet_from_a_random_start() {
  static_assert(kKeySuffixAlphabet.size() == 24);
  const size_t start = kKeySuffixAlphabet.find(random_key_suffix());
  std::array<char, 24> letters{};
  // With a start of 22 this takes positions 22, 23, 0, 1 and so on up to 21, so each letter comes
  // up once.
  for (size_t i = 0; i < letters.size(); ++i) letters[i] = kKeySuffixAlphabet[(start + i) % letters.size()];
  return letters;
}

Result<Renumbered> renumber_ticket_as(const std::filesystem::path& root, std::string_view project_key,
                                      std::string_view key, std::string_view expected_id, std::string_view now,
                                      const ticket::Actor& actor) {
  return renumber_ticket_as(system_file_system(), root, project_key, key, expected_id, now, actor);
}

Result<Renumbered> renumber_ticket_as(FileSystem& fs, const std::filesystem::path& root, std::string_view project_key,
                                      std::string_view key, std::string_view expected_id, std::string_view now,
                                      const ticket::Actor& actor) {
  const std::string old_key(key);
  std::filesystem::path path;
  TW_ASSIGN_OR_RETURN(const TicketFile file,
                      read_ticket_to_renumber(fs, root, project_key, old_key, expected_id, &path));
  const std::filesystem::path old_folder = path.parent_path();
  // parent_path() is empty for a bare file name and gives the root itself for a root path; neither
  // leaves a folder to move.
  if (old_folder.empty() || old_folder == path) {
    return AppError(ErrorCode::kIo, old_key + " has no ticket directory", false);
  }

  // Claiming waits until the ticket has passed its checks, so a refusal above has nothing to clean
  // up.
  TW_ASSIGN_OR_RETURN(const ClaimedKey claimed,
                      claim_key_on_same_number(fs, tickets_folder_path(root), project_key, old_key));
  error::Checked<ticket::AppliedEdit> applied = ticket::rekey_as(*file.parsed(), claimed.key, now, actor);
  if (!applied.ok()) {
    (void)fs.remove(claimed.folder);
    return std::move(applied).diagnostic().to_app_error().with_context("ticketKey", old_key);
  }

  // The claimed folder is still empty, which is what lets a directory be renamed onto it.
  // Attachments come along, and ticket.md keeps its old text until the replacement below.
  if (const std::error_code moved = fs.rename(old_folder, claimed.folder)) {
    (void)fs.remove(claimed.folder);
    return AppError::io("Moving the ticket directory", old_folder, moved);
  }
  // The ticket.md the new folder holds, named as every ticket file is named
  // (the canonical path may name the file a ticket.md link points to).
  const std::filesystem::path new_path = claimed.folder / "ticket.md";
  // The new text was built from the bytes first read, so it may replace only those: a different
  // hash fails instead of overwriting another writer's change. The rename back then carries that
  // change home with the folder.
  if (Status replaced =
          atomic_replace_with_seams(fs, new_path, applied->text, file.content_hash, current_write_seams());
      !replaced.ok()) {
    (void)fs.rename(claimed.folder, old_folder);
    return replaced.error();
  }
  return renumbered_from(root, old_key, claimed, new_path);
}

}  // namespace tarnwick::core::storage
