#include "core/storage/ticket_key.h"

#include <cerrno>
#include <limits>
#include <vector>

#include "core/storage/project_paths.h"
#include "core/storage/target_path.h"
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

// The folders directly in the tickets folder, links skipped: a listing of
// the names as the folder gives them, without gathering them into a set.
Result<std::vector<DirectoryEntry>> list_ticket_folders(FileSystem& fs, const std::filesystem::path& tickets) {
  std::vector<DirectoryEntry> entries;
  if (const std::error_code error = fs.list_directory(tickets, &entries)) {
    return AppError::io("Listing ticket directories", tickets, error);
  }
  return entries;
}

// A folder of the project's numbering. Only an all-ASCII name can carry a
// number, so the UTF-8 rule of the name listing never changes the answer.
std::optional<uint64_t> number_of(const DirectoryEntry& entry, std::string_view project_key) {
  if (entry.kind != DirectoryEntry::Kind::kDirectory) return std::nullopt;
  return next_sequence_of(entry.name, project_key);
}

// One above the highest number in use, or 1. A number with no successor in
// 64 bits cannot lead to a next key, so it is left out of the numbering
// rather than blocking every new ticket.
uint64_t first_free_number(const std::vector<DirectoryEntry>& entries, std::string_view project_key) {
  uint64_t highest = 0;
  for (const DirectoryEntry& entry : entries) {
    const std::optional<uint64_t> number = number_of(entry, project_key);
    if (number && *number != kMaxNumber && *number > highest) highest = *number;
  }
  return highest + 1;
}

// Whether a folder other than the claim `candidate` holds `number`, in any
// spelling (TW-5k, TW-05).
bool held_elsewhere(const std::vector<DirectoryEntry>& entries, std::string_view project_key,
                    std::string_view candidate, uint64_t number) {
  for (const DirectoryEntry& entry : entries) {
    if (entry.name != candidate && number_of(entry, project_key) == number) return true;
  }
  return false;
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

Result<ClaimedTicketDirectory> claim_ticket_directory(const std::filesystem::path& root, std::string_view project_key) {
  return claim_ticket_directory(system_file_system(), root, project_key);
}

Result<ClaimedTicketDirectory> claim_ticket_directory(FileSystem& fs, const std::filesystem::path& root,
                                                      std::string_view project_key) {
  const std::filesystem::path tickets = tickets_folder_path(root);
  std::error_code error;
  if (!std::filesystem::is_directory(tickets, error)) {
    error.clear();
    std::filesystem::create_directories(tickets, error);
    if (error) return AppError::io("Creating the tickets folder", tickets, error);
  }
  uint64_t number = 0;
  {
    TW_ASSIGN_OR_RETURN(const std::vector<DirectoryEntry> entries, list_ticket_folders(fs, tickets));
    number = first_free_number(entries, project_key);
  }

  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    const std::string candidate = std::string(project_key) + "-" + std::to_string(number);
    if (!valid_ticket_key(candidate)) return key_error(candidate);
    const std::filesystem::path claim = tickets / candidate;

    // Exclusive creation is the only arbiter between writers: whoever makes
    // the bare KEY-n folder holds number n until it renames or removes it.
    error = fs.make_directory(claim, 0777);
    if (error && error.value() == EEXIST && error.category() == std::system_category()) {
      if (number == kMaxNumber) break;
      ++number;
      continue;
    }
    if (error) return AppError::io("Creating the ticket directory", claim, error);

    Result<std::vector<DirectoryEntry>> again = list_ticket_folders(fs, tickets);
    if (!again.ok()) {
      (void)fs.remove(claim);
      return std::move(again).error();
    }
    if (!held_elsewhere(*again, project_key, candidate, number)) {
      const size_t start = kKeySuffixAlphabet.find(random_key_suffix());
      for (size_t step = 0; step < kKeySuffixAlphabet.size(); ++step) {
        const std::string key = candidate + kKeySuffixAlphabet[(start + step) % kKeySuffixAlphabet.size()];
        const std::filesystem::path folder = tickets / key;
        // A plain rename would silently replace an empty folder of that
        // name; this one refuses anything already there.
        error = fs.rename_no_replace(claim, folder);
        if (!error) return ClaimedTicketDirectory{key, folder};
        if (is_exists_error(error)) continue;
        (void)fs.remove(claim);
        return AppError::io("Naming the claimed ticket directory", folder, error);
      }
    }
    (void)fs.remove(claim);
    if (number == kMaxNumber) break;
    ++number;
  }
  return AppError(ErrorCode::kIo, "Could not claim a free ticket key", true);
}

void discard_claimed_ticket_directory(const std::filesystem::path& ticket_path) {
  const std::optional<std::filesystem::path> folder = parent_folder_of(ticket_path);
  if (!folder) return;
  std::error_code ignored;
  std::filesystem::remove(*folder, ignored);  // removes only an empty folder
}

std::strong_ordering compare_keys(std::string_view a, std::string_view b) {
  const std::optional<RankedKey> left = rank_of(a);
  const std::optional<RankedKey> right = rank_of(b);
  if (left.has_value() != right.has_value()) {
    return left.has_value() ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  if (left) {
    if (auto order = left->prefix <=> right->prefix; order != 0) return order;
    if (auto order = left->number <=> right->number; order != 0) return order;
    if (left->letter.has_value() != right->letter.has_value()) {
      return left->letter.has_value() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    if (left->letter) {
      const auto l = static_cast<unsigned char>(*left->letter);
      const auto r = static_cast<unsigned char>(*right->letter);
      if (auto order = l <=> r; order != 0) return order;
    }
  }
  return a <=> b;
}

}  // namespace tarnwick::core::storage
