// Ticket keys: their grammar, their order, and claiming a fresh one.
//
// A key names a ticket for people and names its folder under
// .tarnwick/tickets. A new key is claimed without any lock file: the writer
// creates the folder KEY-n exclusively, reads the names again to make sure
// nobody holds n in another spelling, then renames its claim to KEY-n plus a
// random lowercase letter with a rename that never replaces anything. So two
// writers, in one process or two, never end with the same key.
//
// Nothing here keeps state; any thread may call these.
#ifndef TARNWICK_CORE_STORAGE_TICKET_KEY_H_
#define TARNWICK_CORE_STORAGE_TICKET_KEY_H_

#include <compare>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/error/error.h"
#include "core/error/result.h"
#include "core/model/ticket_write.h"
#include "core/storage/file_system.h"

namespace tarnwick::core::storage {

// The letters a minted key may end in: no l, no o.
inline constexpr std::string_view kKeySuffixAlphabet = "abcdefghijkmnpqrstuvwxyz";

// PROJECT-NUMBER with an optional lowercase letter: TW-1, TW-12k; not
// TW-012, TW-0, TW-12K, TW-k, tw-1, TW12.
bool valid_ticket_key(std::string_view text);

// The refusal of a key outside the grammar (context ticketKey).
AppError key_error(std::string_view key);

// The number of folder `name` when it is a ticket folder of `project_key`
// (TW-12k, TW-12 and TW-012 all give 12 for TW), else none. A number that
// does not fit in 64 bits gives none.
std::optional<uint64_t> next_sequence_of(std::string_view name, std::string_view project_key);

// The UTF-8 names of the folders directly in .tarnwick/tickets under `root`
// (symbolic links skipped), in byte order.
Result<std::set<std::string>> scan_ticket_directory_names(const std::filesystem::path& root);
Result<std::set<std::string>> scan_ticket_directory_names(FileSystem& fs, const std::filesystem::path& root);

// One letter of kKeySuffixAlphabet, every letter equally likely.
char random_key_suffix();

// A key this writer now owns, with its (still empty) folder, and the claim
// that gives that folder back through a handle of the tickets folder it was
// made in (it uses the file system the claim was made with).
struct ClaimedTicketDirectory {
  std::string key;
  std::filesystem::path folder;
  std::shared_ptr<const model::ClaimedFolder> claim;
};

// Creates the tickets folder when missing (only inside a .tarnwick folder
// that holds the project file; else "Project is missing .tarnwick/tickets",
// and nothing is made), then claims the next free key of `project_key`: one
// above the highest number in use, moving on past numbers another writer
// holds.
Result<ClaimedTicketDirectory> claim_ticket_directory(const std::filesystem::path& root, std::string_view project_key);
Result<ClaimedTicketDirectory> claim_ticket_directory(FileSystem& fs, const std::filesystem::path& root,
                                                      std::string_view project_key);

// Removes the folder holding a new ticket's ticket.md when it is empty; used
// when the new ticket could not be written. Every failure is ignored.
void discard_claimed_ticket_directory(const std::filesystem::path& ticket_path);
// The same for a prepared new ticket, through the handle of the tickets
// folder its claim holds: the folder is removed where the project is by now.
// The file system the write was prepared with must still be there.
void discard_claimed_ticket_directory(const model::TicketWrite& write);
// After a new ticket's write went through: whether its folder is still the
// one claimed. When another folder was put in the project's place
// meanwhile, the ticket went into that one: it is taken back from there
// (while it still holds this write's text), the claim is given back, and the
// answer is "The project folder was replaced while {key} was being created,
// ..." (project_unavailable, recoverable, context ticketKey and path).
Status confirm_claimed_ticket_directory(const model::TicketWrite& write);

// The order of ticket keys wherever they are listed: keys of the form
// PREFIX-NUMBER[letter] first, by prefix bytes, number, then no letter before
// a letter; then every other key; ties broken by the whole text. A total
// order: equal only for equal texts.
std::strong_ordering compare_keys(std::string_view a, std::string_view b);

// A key's place in that order, worked out once: for sorting many keys, where
// compare_keys would take both keys apart again at every comparison. Views
// the key, which must outlive it.
class KeyOrder {
 public:
  explicit KeyOrder(std::string_view key);

  // As compare_keys(a's key, b's key).
  friend std::strong_ordering operator<=>(const KeyOrder& a, const KeyOrder& b);
  friend bool operator==(const KeyOrder& a, const KeyOrder& b) { return a.key_ == b.key_; }

 private:
  std::string_view key_;
  // Set for PREFIX-NUMBER[letter] keys.
  bool ranked_ = false;
  std::string_view prefix_;
  uint64_t number_ = 0;
  std::optional<char> letter_;
};

}  // namespace tarnwick::core::storage

#endif  // TARNWICK_CORE_STORAGE_TICKET_KEY_H_
