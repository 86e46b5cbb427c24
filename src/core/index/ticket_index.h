// TicketIndex: the in-memory list of one project's tickets. For every ticket
// file it keeps the row the list views show, the text search matches and the
// file's path; it remembers the status of each key's last row that parsed,
// so a ticket that stops parsing still shows where it stood; and it counts
// its changes in a generation number that travels with snapshots and write
// results, so a client can tell which state an answer reflects.
//
// Thread rules: one reader-writer lock guards everything. row, search,
// snapshot and read_rows share it. rebuild and ingest_attributing read and
// parse files before they take it and hold it exclusive only to update the
// tables, so readers never wait on the disk. Every answer is a copy; only
// read_rows lends the rows themselves, to a callback that runs under the
// shared lock. The index reads files, writes nothing and keeps nothing on
// disk.
#ifndef TARNWICK_CORE_INDEX_TICKET_INDEX_H_
#define TARNWICK_CORE_INDEX_TICKET_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error/result.h"
#include "core/model/activity_summary.h"
#include "core/model/search_result.h"
#include "core/model/snapshot.h"
#include "core/model/ticket_row.h"
#include "core/storage/file_system.h"
#include "core/storage/ticket_file.h"
#include "core/ticket/vocabulary.h"
#include "support/mutex.h"
#include "support/parallel.h"

namespace tarnwick::core::index {

// A search answers at most this many rows: the first ones in key order.
inline constexpr size_t kSearchLimit = 100;

// What ingest_attributing answers: the file's new row, and the activity
// entry the change is attributed to when the file parsed and one was found.
struct IngestedTicket {
  model::TicketRow row;
  std::optional<model::ActivitySummary> attribution;
};

class TicketIndex {
 public:
  // The index entry of one ticket file.
  struct Record {
    std::filesystem::path path;
    std::string search_text;
    model::TicketRow row;
  };

  // The tables. Only the index touches them, under its lock.
  struct State {
    std::unordered_map<std::string, Record> records;                      // by ticket key
    std::unordered_map<std::string, std::string> keys_by_path;            // path text -> ticket key
    std::unordered_map<std::string, ticket::Status> last_indexed_status;  // by ticket key

    // Every row, copied, in key order. The caller holds the lock.
    std::vector<model::TicketRow> rows() const;
    // The same rows where they are kept, in key order. The caller holds the
    // lock while it uses them.
    std::vector<const model::TicketRow*> ordered_rows() const;
    // An indexed row sets the key's remembered status; a degraded row takes
    // it as its last known status (none when nothing is remembered). The
    // caller holds the lock exclusive.
    void place(const std::string& key, model::TicketRow& row);
  };

  // An empty index, generation 0, reading through the system's file system
  // on up to `reader_threads` threads during a rebuild (0: one per core; at
  // most 8 either way).
  explicit TicketIndex(unsigned reader_threads = 0);
  // The same over `fs`, which must allow calls from several threads and
  // outlive the index, starting its reader threads with `start_thread`
  // (empty: std::thread). A reader that cannot be started leaves its share
  // to the others and to the rebuilding thread.
  TicketIndex(storage::FileSystem& fs, unsigned reader_threads, support::ThreadStarter start_thread = {});

  TicketIndex(const TicketIndex&) = delete;
  TicketIndex& operator=(const TicketIndex&) = delete;

  // Reads every ticket file of the project at `root` (as a ticket of
  // `project_key` when one is given) and replaces the tables in one step,
  // keeping remembered statuses only for keys still present. A file that is
  // gone by the time it is read is left out; one that is there but cannot be
  // read becomes a degraded row with the read error. Fails with the error of
  // listing the ticket files, and then changes nothing.
  Result<model::IndexSnapshot> rebuild(const std::filesystem::path& root, std::optional<std::string_view> project_key);
  // The same without taking the rows: for a first load that answers no
  // snapshot of its own (a copy of every row would be made only to be
  // dropped).
  Status load(const std::filesystem::path& root, std::optional<std::string_view> project_key);

  // Reads one ticket.md into the index, replacing the entry of its key. The
  // attribution is the activity entry recorded after `last_seen_event_id`
  // (the last event when none is given). A file that is there but cannot be
  // read comes in as a degraded row with the read error; a file that is gone
  // fails (io, cause missing) and changes nothing.
  Result<IngestedTicket> ingest_attributing(const std::filesystem::path& path,
                                            std::optional<std::string_view> project_key,
                                            std::optional<std::string_view> last_seen_event_id);

  // The same for a ticket file the caller has already read (with
  // read_ticket_file_for_index), so that the bytes it looked at are the ones
  // that go in.
  IngestedTicket ingest_file(storage::TicketFile file, std::optional<std::string_view> last_seen_event_id);

  // Drops the entry read from `path` and the key's remembered status; the key
  // removed, or none when the path is not indexed.
  std::optional<std::string> remove_path(const std::filesystem::path& path);

  std::optional<model::TicketRow> row(std::string_view key) const;

  // The rows whose search text holds the query, once its white space is
  // collapsed and it is lower-cased, as one contiguous piece; a blank query
  // matches every row. The first kSearchLimit matches in key order.
  model::SearchResult search(std::string_view query) const;

  // Every row in key order with the current generation; rebuild time 0.0.
  model::IndexSnapshot snapshot() const;
  // The same rows, not copied: `read` gets them in key order with the
  // generation, under the shared lock, and must not call the index. For the
  // snapshot's text, written from the rows where they are kept.
  void read_rows(
      const std::function<void(std::span<const model::TicketRow* const> rows, uint64_t generation)>& read) const;

  uint64_t generation() const;

 private:
  // rebuild and load: the tables replaced, and with `snapshot` the rows,
  // generation and time taken.
  Status replace_all(const std::filesystem::path& root, std::optional<std::string_view> project_key,
                     model::IndexSnapshot* snapshot);

  storage::FileSystem& fs_;
  const unsigned reader_threads_;
  const support::ThreadStarter start_thread_;

  mutable support::SharedMutex mutex_;
  State state_ TW_GUARDED_BY(mutex_);
  uint64_t generation_ TW_GUARDED_BY(mutex_) = 0;
};

}  // namespace tarnwick::core::index

#endif  // TARNWICK_CORE_INDEX_TICKET_INDEX_H_
