#include "core/storage/ticket_key.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <limits>
#include <vector>

#include "core/storage/project_paths.h"
#include "core/storage/project_store.h"
#include "core/storage/target_path.h"
#include "core/storage/ticket_file.h"
#include "support/ascii.h"
#include "support/decimal.h"
#include "support/random.h"
#include "support/utf8.h"

namespace tarnwick::core::storage {
namespace {

constexpr uint64_t kMaxNumber = std::numeric_limits<uint64_t>::max();
constexpr int kClaimAttempts = 64;

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The project key grammar: an uppercase letter, then uppercase letters and
// digits.
bool is_project_key(std::string_view text) {
  if (text.empty() || !is_upper(text.front())) return false;
  for (char c : text) {
    if (!is_upper(c) && !is_digit(c)) return false;
  }
  return true;
}

bool is_exists_error(const std::error_code& error) {
  return error.category() == std::system_category() && (error.value() == EEXIST || error.value() == ENOTEMPTY);
}

// What one listing of the tickets folder says about the numbering, the
// claim `candidate` left out: the highest number a folder of the project
// holds, in any spelling, and whether one holds `number` (TW-5k, TW-05).
struct Numbering {
  uint64_t highest = 0;
  bool held_elsewhere = false;
};

// Folders only, links skipped; only an all-ASCII name can carry a number, so
// the UTF-8 rule of the name listing never changes the answer. The names are
// looked at where the listing holds them: nothing is kept per name.
Result<Numbering> read_numbering(FileSystem& fs, const std::filesystem::path& tickets, std::string_view project_key,
                                 std::string_view candidate = {}, uint64_t number = 0) {
  Numbering numbering;
  const std::error_code error = fs.for_each_folder(tickets, [&](std::string_view name) {
    if (!candidate.empty() && name == candidate) return;
    const std::optional<uint64_t> held = next_sequence_of(name, project_key);
    if (!held) return;
    // A number with no successor in 64 bits cannot lead to a next key, so
    // it is left out of the numbering rather than blocking every new ticket.
    if (*held != kMaxNumber && *held > numbering.highest) numbering.highest = *held;
    if (*held == number) numbering.held_elsewhere = true;
  });
  if (error) return AppError::io("Listing ticket directories", tickets, error);
  return numbering;
}

// A guess at the next number that needs no listing: one above the number of
// folders in the tickets folder, read from its link count (its entry, its
// own "." and the ".." of each folder in it), which is the next number of a
// project whose tickets were numbered one after another. It is trusted only
// when a folder of the project with the number just below it is there, as
// the tool and the app name it (bare or with a letter of the alphabet): the
// highest number in use is then at least that, so the guess is never above
// the right number. A guess above it would be seen by every writer that
// lists the folder meanwhile, and they would skip the numbers below it;
// folders of other keys beside the tickets (an imported project's) make the
// count run ahead of the numbers, and such a guess is not used. None where
// the file system does not count folders that way, or where the guess
// cannot be trusted: the names are listed first then.
std::optional<uint64_t> guess_next_number(const std::filesystem::path& tickets, std::string_view project_key) {
  std::error_code error;
  const uintmax_t links = std::filesystem::hard_link_count(tickets, error);
  if (error || links < 3) return std::nullopt;
  const uint64_t below = static_cast<uint64_t>(links - 2);
  const std::string bare = std::string(project_key) + "-" + std::to_string(below);
  const auto is_folder = [&](const std::string& name) {
    std::error_code looked;
    return std::filesystem::symlink_status(tickets / name, looked).type() == std::filesystem::file_type::directory;
  };
  if (is_folder(bare)) return below + 1;
  for (char letter : kKeySuffixAlphabet) {
    if (is_folder(bare + letter)) return below + 1;
  }
  return std::nullopt;
}

// The tickets folder, made when it is missing, but only inside the
// project's own folder: a project moved away while a writer still names it
// by its old path leaves nothing there to write into, and making the
// folders again would hide the new ticket from the moved project. So the
// project folder must be there, holding the project file; only the last
// folder is ever made.
Status ensure_tickets_folder(const std::filesystem::path& root) {
  const std::filesystem::path tickets = tickets_folder_path(root);
  std::error_code error;
  if (std::filesystem::is_directory(tickets, error)) return {};
  if (!std::filesystem::is_directory(project_folder_path(root), error) || !holds_project(root)) {
    return missing_tickets_folder_error(tickets);
  }
  // One folder, no parents: should the project have moved since it was
  // looked at, this fails rather than make its folder again.
  std::filesystem::create_directory(tickets, error);
  if (error == std::errc::no_such_file_or_directory) return missing_tickets_folder_error(tickets);
  if (error) return AppError::io("Creating the tickets folder", tickets, error);
  return {};
}

struct RankedKey {
  std::string_view prefix;
  uint64_t number = 0;
  std::optional<char> letter;
};

std::optional<RankedKey> rank_of(std::string_view key) {
  const size_t dash = key.rfind('-');
  if (dash == std::string_view::npos || dash + 1 == key.size()) return std::nullopt;
  std::string_view rest = key.substr(dash + 1);
  RankedKey ranked;
  ranked.prefix = key.substr(0, dash);
  if (support::is_ascii_letter(key.back())) {
    ranked.letter = key.back();
    rest.remove_suffix(1);
    if (rest.empty()) return std::nullopt;
  }
  const std::optional<uint64_t> number = support::parse_unsigned_decimal(rest);
  if (!number) return std::nullopt;
  ranked.number = *number;
  return ranked;
}

}  // namespace

bool valid_ticket_key(std::string_view text) {
  const size_t dash = text.find('-');
  if (dash == std::string_view::npos || !is_project_key(text.substr(0, dash))) return false;
  std::string_view rest = text.substr(dash + 1);
  if (!rest.empty() && rest.back() >= 'a' && rest.back() <= 'z') rest.remove_suffix(1);
  if (rest.empty() || rest.front() == '0') return false;
  for (char c : rest) {
    if (!is_digit(c)) return false;
  }
  return true;
}

AppError key_error(std::string_view key) {
  return AppError(ErrorCode::kPermissionDenied, "Ticket key is outside the allowed key grammar", false)
      .with_context("ticketKey", std::string(key));
}

std::optional<uint64_t> next_sequence_of(std::string_view name, std::string_view project_key) {
  if (name.size() <= project_key.size() || name.substr(0, project_key.size()) != project_key ||
      name[project_key.size()] != '-') {
    return std::nullopt;
  }
  std::string_view rest = name.substr(project_key.size() + 1);
  if (rest.empty()) return std::nullopt;
  if (support::is_ascii_letter(rest.back())) rest.remove_suffix(1);
  if (rest.empty()) return std::nullopt;
  return support::parse_unsigned_decimal(rest);
}

Result<std::set<std::string>> scan_ticket_directory_names(const std::filesystem::path& root) {
  return scan_ticket_directory_names(system_file_system(), root);
}

Result<std::set<std::string>> scan_ticket_directory_names(FileSystem& fs, const std::filesystem::path& root) {
  const std::filesystem::path tickets = tickets_folder_path(root);
  std::vector<DirectoryEntry> entries;
  if (const std::error_code error = fs.list_directory(tickets, &entries)) {
    return AppError::io("Listing ticket directories", tickets, error);
  }
  std::set<std::string> names;
  for (DirectoryEntry& entry : entries) {
    if (entry.kind == DirectoryEntry::Kind::kDirectory && support::is_valid_utf8(entry.name)) {
      names.insert(std::move(entry.name));
    }
  }
  return names;
}

char random_key_suffix() {
  for (;;) {
    for (uint8_t byte : support::random_bytes16()) {
      if (byte < 240) return kKeySuffixAlphabet[byte % 24];
    }
  }
}

namespace {

// A claimed ticket folder, given back through the handle of the tickets
// folder it was made in.
class TicketFolderClaim final : public model::ClaimedFolder {
 public:
  TicketFolderClaim(FileSystem& fs, std::shared_ptr<const FolderHandle> tickets, std::filesystem::path tickets_path,
                    std::string key)
      : fs_(fs), tickets_(std::move(tickets)), tickets_path_(std::move(tickets_path)), key_(std::move(key)) {}

  void discard() const override { (void)fs_.remove_folder_in(tickets_->fd(), tickets_path_, key_); }

  // Looked at straight from the platform: a look that changes nothing.
  bool in_place(const std::filesystem::path& folder) const override {
    struct stat claimed {};
    struct stat named {};
    if (::fstatat(tickets_->fd(), key_.c_str(), &claimed, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (::lstat(folder.c_str(), &named) != 0) return false;
    return claimed.st_dev == named.st_dev && claimed.st_ino == named.st_ino;
  }

 private:
  FileSystem& fs_;
  std::shared_ptr<const FolderHandle> tickets_;
  std::filesystem::path tickets_path_;
  std::string key_;
};

}  // namespace

Result<ClaimedTicketDirectory> claim_ticket_directory(const std::filesystem::path& root, std::string_view project_key) {
  return claim_ticket_directory(system_file_system(), root, project_key);
}

Result<ClaimedTicketDirectory> claim_ticket_directory(FileSystem& fs, const std::filesystem::path& root,
                                                      std::string_view project_key) {
  const std::filesystem::path tickets = tickets_folder_path(root);
  TW_RETURN_IF_ERROR(ensure_tickets_folder(root));
  std::error_code error;
  // A claim given back is removed through a handle of the tickets folder,
  // not by its path: should the project be moved meanwhile, the claim is
  // removed where it went, instead of staying there as a bare folder.
  int opened = -1;
  if (const std::error_code open_error = fs.open_folder(tickets, &opened)) {
    return AppError::io("Creating the ticket directory", tickets, open_error);
  }
  const auto folder_handle = std::make_shared<const FolderHandle>(fs, opened);
  const auto give_back = [&](const std::string& claim_name) {
    (void)fs.remove_folder_in(folder_handle->fd(), tickets, claim_name);
  };
  // The first number is one above the highest in use, or 1. Where it can be
  // guessed safely it is claimed at once: the one reading after the claim then
  // serves both as the reading of the names that gives the first number (the
  // guess must be one above the highest there) and as the reading again that
  // shows nobody else holds it, so a project numbered one after another is
  // listed once per new ticket instead of twice. A wrong guess is given back
  // and that reading gives the first number; a guess found taken costs a
  // reading of its own. Either way it spends one of the attempts. A project
  // key outside the grammar is refused as the first number would be.
  std::optional<uint64_t> guess;
  if (valid_ticket_key(std::string(project_key) + "-1")) guess = guess_next_number(tickets, project_key);
  uint64_t number = 0;
  if (guess) {
    number = *guess;
  } else {
    TW_ASSIGN_OR_RETURN(const Numbering first, read_numbering(fs, tickets, project_key));
    number = first.highest + 1;
  }

  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    const bool guessed = attempt == 0 && guess.has_value();
    const std::string candidate = std::string(project_key) + "-" + std::to_string(number);
    if (!valid_ticket_key(candidate)) return key_error(candidate);
    const std::filesystem::path claim = tickets / candidate;

    // Exclusive creation is the only arbiter between writers: whoever makes
    // the bare KEY-n folder holds number n until it renames or removes it.
    error = fs.make_directory(claim, 0777);
    if (error && error.value() == EEXIST && error.category() == std::system_category()) {
      if (guessed) {
        TW_ASSIGN_OR_RETURN(const Numbering first, read_numbering(fs, tickets, project_key));
        number = first.highest + 1;
        continue;
      }
      if (number == kMaxNumber) break;
      ++number;
      continue;
    }
    if (error) return AppError::io("Creating the ticket directory", claim, error);

    // Read again now that the claim is there: a writer that lettered this
    // number before the claim was made shows here. A guess above the right
    // number stands only for this reading; another writer reading the names
    // meanwhile counts it and skips the numbers below it, which costs
    // numbers but never gives one number twice.
    Result<Numbering> again = read_numbering(fs, tickets, project_key, candidate, number);
    if (!again.ok()) {
      give_back(candidate);
      return std::move(again).error();
    }
    if (guessed && again->highest + 1 != number) {
      give_back(candidate);
      number = again->highest + 1;
      continue;
    }
    if (!again->held_elsewhere) {
      const size_t start = kKeySuffixAlphabet.find(random_key_suffix());
      for (size_t step = 0; step < kKeySuffixAlphabet.size(); ++step) {
        const std::string key = candidate + kKeySuffixAlphabet[(start + step) % kKeySuffixAlphabet.size()];
        const std::filesystem::path folder = tickets / key;
        // A plain rename would silently replace an empty folder of that
        // name; this one refuses anything already there.
        error = fs.rename_no_replace(claim, folder);
        if (!error) {
          return ClaimedTicketDirectory{key, folder,
                                        std::make_shared<const TicketFolderClaim>(fs, folder_handle, tickets, key)};
        }
        if (is_exists_error(error)) continue;
        give_back(candidate);
        return AppError::io("Naming the claimed ticket directory", folder, error);
      }
    }
    give_back(candidate);
    if (number == kMaxNumber) break;
    ++number;
  }
  return AppError(ErrorCode::kIo, "Could not claim a free ticket key", true);
}

void discard_claimed_ticket_directory(const model::TicketWrite& write) {
  if (write.claim) {
    write.claim->discard();
  } else {
    discard_claimed_ticket_directory(write.path);
  }
}

Status confirm_claimed_ticket_directory(const model::TicketWrite& write) {
  const std::optional<std::filesystem::path> folder = parent_folder_of(write.path);
  if (!write.claim || !folder || write.claim->in_place(*folder)) return ok_status();
  // The file went into whatever folder stood at the path: taken back when it
  // is still the one this write made, with the folder around it when that is
  // left empty. The claim in the project's own folder is given back too.
  std::string written;
  if (!read_regular_file(write.path, FinalLink::kRefuse, &written) && written == write.text) {
    std::error_code ignored;
    std::filesystem::remove(write.path, ignored);
    std::filesystem::remove(*folder, ignored);  // removes only an empty folder
  }
  write.claim->discard();
  return AppError::project_unavailable(
             "The project folder was replaced while " + write.key +
             " was being created, so the ticket was not kept. Create it again in the project now there.")
      .with_context("ticketKey", write.key)
      .with_context("path", display_path(write.path));
}

void discard_claimed_ticket_directory(const std::filesystem::path& ticket_path) {
  const std::optional<std::filesystem::path> folder = parent_folder_of(ticket_path);
  if (!folder) return;
  std::error_code ignored;
  std::filesystem::remove(*folder, ignored);  // removes only an empty folder
}

std::strong_ordering compare_keys(std::string_view a, std::string_view b) { return KeyOrder(a) <=> KeyOrder(b); }

KeyOrder::KeyOrder(std::string_view key) : key_(key) {
  if (const std::optional<RankedKey> ranked = rank_of(key)) {
    ranked_ = true;
    prefix_ = ranked->prefix;
    number_ = ranked->number;
    letter_ = ranked->letter;
  }
}

std::strong_ordering operator<=>(const KeyOrder& a, const KeyOrder& b) {
  if (a.ranked_ != b.ranked_) return a.ranked_ ? std::strong_ordering::less : std::strong_ordering::greater;
  if (a.ranked_) {
    if (auto order = a.prefix_ <=> b.prefix_; order != 0) return order;
    if (auto order = a.number_ <=> b.number_; order != 0) return order;
    if (a.letter_.has_value() != b.letter_.has_value()) {
      return a.letter_.has_value() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    if (a.letter_) {
      const auto l = static_cast<unsigned char>(*a.letter_);
      const auto r = static_cast<unsigned char>(*b.letter_);
      if (auto order = l <=> r; order != 0) return order;
    }
  }
  return a.key_ <=> b.key_;
}

}  // namespace tarnwick::core::storage
