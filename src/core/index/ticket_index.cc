#include "core/index/ticket_index.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "core/attribution/attribution.h"
#include "core/storage/ticket_file.h"
#include "core/storage/ticket_key.h"
#include "support/parallel.h"

namespace tarnwick::core::index {
namespace {

using Clock = std::chrono::steady_clock;

// Below this many files per thread, fewer threads (or none) read faster.
constexpr size_t kFilesPerReader = 64;

double elapsed_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Records in key order. Keys of the records table are unique and
// compare_keys is total, so any sort gives the one order a stable sort would.
// Each key is taken apart once (KeyOrder), not at every comparison.
std::vector<const TicketIndex::Record*> sorted_records(const std::vector<const TicketIndex::Record*>& records,
                                                       size_t limit) {
  using Ordered = std::pair<storage::KeyOrder, const TicketIndex::Record*>;
  std::vector<Ordered> ordered;
  ordered.reserve(records.size());
  for (const TicketIndex::Record* record : records) ordered.emplace_back(model::key_of(record->row), record);
  auto before = [](const Ordered& a, const Ordered& b) { return a.first < b.first; };
  if (ordered.size() > limit) {
    std::partial_sort(ordered.begin(), ordered.begin() + static_cast<std::ptrdiff_t>(limit), ordered.end(), before);
    ordered.erase(ordered.begin() + static_cast<std::ptrdiff_t>(limit), ordered.end());
  } else {
    std::sort(ordered.begin(), ordered.end(), before);
  }
  std::vector<const TicketIndex::Record*> sorted;
  sorted.reserve(ordered.size());
  for (const Ordered& each : ordered) sorted.push_back(each.second);
  return sorted;
}

std::vector<model::TicketRow> copy_rows(const std::vector<const TicketIndex::Record*>& records) {
  std::vector<model::TicketRow> rows;
  rows.reserve(records.size());
  for (const TicketIndex::Record* record : records) rows.push_back(record->row);
  return rows;
}

// Whether `text` holds `piece` as a contiguous run of bytes. memmem is far
// quicker than a naive find over thousands of search texts.
bool contains(const std::string& text, const std::string& piece) {
  if (piece.empty()) return true;
  return ::memmem(text.data(), text.size(), piece.data(), piece.size()) != nullptr;
}

// One listed file as the reader threads leave it for the swap.
struct Loaded {
  std::string key;
  TicketIndex::Record record;
};

}  // namespace

std::vector<const model::TicketRow*> TicketIndex::State::ordered_rows() const {
  std::vector<const Record*> all;
  all.reserve(records.size());
  for (const auto& [key, record] : records) all.push_back(&record);
  const size_t count = all.size();
  std::vector<const model::TicketRow*> rows;
  rows.reserve(count);
  for (const Record* record : sorted_records(all, count)) rows.push_back(&record->row);
  return rows;
}

std::vector<model::TicketRow> TicketIndex::State::rows() const {
  std::vector<const Record*> all;
  all.reserve(records.size());
  for (const auto& [key, record] : records) all.push_back(&record);
  const size_t count = all.size();
  return copy_rows(sorted_records(all, count));
}

void TicketIndex::State::place(const std::string& key, model::TicketRow& row) {
  if (const auto* indexed = std::get_if<model::IndexedRow>(&row)) {
    last_indexed_status.insert_or_assign(key, indexed->status);
    return;
  }
  auto& degraded = std::get<model::DegradedRow>(row);
  const auto remembered = last_indexed_status.find(key);
  degraded.last_known_status =
      remembered == last_indexed_status.end() ? std::nullopt : std::optional<ticket::Status>(remembered->second);
}

TicketIndex::TicketIndex(unsigned reader_threads) : TicketIndex(storage::system_file_system(), reader_threads) {}

TicketIndex::TicketIndex(storage::FileSystem& fs, unsigned reader_threads, support::ThreadStarter start_thread)
    : fs_(fs), reader_threads_(reader_threads), start_thread_(std::move(start_thread)) {}

Result<model::IndexSnapshot> TicketIndex::rebuild(const std::filesystem::path& root,
                                                  std::optional<std::string_view> project_key) {
  model::IndexSnapshot snapshot;
  TW_RETURN_IF_ERROR(replace_all(root, project_key, &snapshot));
  return snapshot;
}

Status TicketIndex::load(const std::filesystem::path& root, std::optional<std::string_view> project_key) {
  return replace_all(root, project_key, nullptr);
}

Status TicketIndex::replace_all(const std::filesystem::path& root, std::optional<std::string_view> project_key,
                                model::IndexSnapshot* snapshot) {
  const Clock::time_point start = Clock::now();
  TW_ASSIGN_OR_RETURN(storage::TicketListing listing, storage::TicketListing::open(fs_, root));

  // Reading and parsing, without the lock, on several threads; each file's
  // outcome goes into its own slot, and the tables are filled in list order
  // afterwards, so the result is that of reading one file after another.
  std::vector<std::optional<Loaded>> loaded(listing.size());
  support::for_each_index(
      listing.size(),
      [&](size_t i) {
        Result<storage::TicketListing::Read> read = listing.read(i, project_key);
        // A folder name that is not UTF-8, or no ticket file in the folder
        // (gone since the listing, say): nothing to show. A file that cannot
        // be read shows as such.
        if (!read.ok() || !read->file) return;
        const storage::TicketRowFile& file = *read->file;
        loaded[i] = Loaded{file.key, Record{listing.path(i), file.search_text(), file.row()}};
      },
      {.per_thread = kFilesPerReader, .max_threads = reader_threads_, .start_thread = start_thread_});

  std::unordered_map<std::string, Record> records;
  std::unordered_map<std::string, std::string> keys_by_path;
  records.reserve(listing.size());
  keys_by_path.reserve(listing.size());
  for (std::optional<Loaded>& file : loaded) {
    if (!file) continue;
    keys_by_path.insert_or_assign(file->record.path.native(), file->key);
    // Two files with one key: the one listed later holds the record.
    records.insert_or_assign(file->key, std::move(file->record));
  }

  support::ExclusiveLock lock(mutex_);
  for (auto& [key, record] : records) state_.place(key, record.row);
  std::erase_if(state_.last_indexed_status, [&](const auto& entry) { return !records.contains(entry.first); });
  state_.records = std::move(records);
  state_.keys_by_path = std::move(keys_by_path);
  ++generation_;
  if (snapshot != nullptr) {
    snapshot->rows = state_.rows();
    snapshot->generation = generation_;
    snapshot->rebuild_ms = elapsed_ms(start);
  }
  return {};
}

Result<IngestedTicket> TicketIndex::ingest_attributing(const std::filesystem::path& path,
                                                       std::optional<std::string_view> project_key,
                                                       std::optional<std::string_view> last_seen_event_id) {
  // A file that is there but cannot be read comes in as a degraded row that
  // carries the read error; only a file that is gone has no row.
  TW_ASSIGN_OR_RETURN(std::optional<storage::TicketFile> found,
                      storage::read_ticket_file_for_index(fs_, path, project_key));
  if (!found) return AppError::io_errno("Reading ticket", path, ENOENT);
  return ingest_file(std::move(*found), last_seen_event_id);
}

IngestedTicket TicketIndex::ingest_file(storage::TicketFile file, std::optional<std::string_view> last_seen_event_id) {
  const std::filesystem::path path = file.path;
  IngestedTicket answer;
  if (const ticket::TicketDocument* document = file.parsed()) {
    answer.attribution = attribution::attribute_change(last_seen_event_id, document->ticket.activity);
  }
  model::TicketRow row = file.row();
  std::string search_text = file.search_text();

  support::ExclusiveLock lock(mutex_);
  state_.place(file.key, row);
  const auto existing = state_.records.find(file.key);
  if (existing != state_.records.end() && existing->second.path != path) {
    state_.keys_by_path.erase(existing->second.path.native());
  }
  answer.row = row;
  state_.keys_by_path.insert_or_assign(path.native(), file.key);
  state_.records.insert_or_assign(file.key, Record{path, std::move(search_text), std::move(row)});
  ++generation_;
  return answer;
}

std::optional<std::string> TicketIndex::remove_path(const std::filesystem::path& path) {
  support::ExclusiveLock lock(mutex_);
  const auto found = state_.keys_by_path.find(path.native());
  if (found == state_.keys_by_path.end()) return std::nullopt;
  std::string key = std::move(found->second);
  state_.keys_by_path.erase(found);
  state_.records.erase(key);
  state_.last_indexed_status.erase(key);
  ++generation_;
  return key;
}

std::optional<model::TicketRow> TicketIndex::row(std::string_view key) const {
  support::SharedLock lock(mutex_);
  const auto found = state_.records.find(std::string(key));
  if (found == state_.records.end()) return std::nullopt;
  return found->second.row;
}

model::SearchResult TicketIndex::search(std::string_view query) const {
  const Clock::time_point start = Clock::now();
  const std::string needle = storage::collapse_whitespace(query);
  support::SharedLock lock(mutex_);
  std::vector<const Record*> matches;
  for (const auto& [key, record] : state_.records) {
    if (contains(record.search_text, needle)) matches.push_back(&record);
  }
  model::SearchResult result;
  result.tickets = copy_rows(sorted_records(matches, kSearchLimit));
  result.elapsed_ms = elapsed_ms(start);
  return result;
}

model::IndexSnapshot TicketIndex::snapshot() const {
  support::SharedLock lock(mutex_);
  model::IndexSnapshot snapshot;
  snapshot.rows = state_.rows();
  snapshot.generation = generation_;
  snapshot.rebuild_ms = 0.0;
  return snapshot;
}

void TicketIndex::read_rows(
    const std::function<void(std::span<const model::TicketRow* const> rows, uint64_t generation)>& read) const {
  support::SharedLock lock(mutex_);
  read(state_.ordered_rows(), generation_);
}

uint64_t TicketIndex::generation() const {
  support::SharedLock lock(mutex_);
  return generation_;
}

}  // namespace tarnwick::core::index
