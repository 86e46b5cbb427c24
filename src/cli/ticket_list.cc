#include "cli/ticket_list.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

#include "core/storage/ticket_file.h"

namespace tarnwick::cli {

namespace {

// Below this many files one thread reads faster than starting others.
constexpr size_t kFilesPerThread = 256;
constexpr unsigned kMaxThreads = 8;

std::optional<Result<core::model::TicketRow>> read_row(const std::filesystem::path& path,
                                                       std::string_view project_key) {
  Result<core::storage::TicketFile> file = core::storage::read_ticket_file_owned_by(path, project_key);
  if (!file.ok()) return Result<core::model::TicketRow>(file.error());
  return Result<core::model::TicketRow>(file->row());
}

}  // namespace

Result<std::vector<core::model::TicketRow>> list_rows(const std::filesystem::path& root, std::string_view project_key) {
  TW_ASSIGN_OR_RETURN(std::vector<std::filesystem::path> paths, core::storage::scan_ticket_paths(root));

  std::vector<std::optional<Result<core::model::TicketRow>>> read(paths.size());
  unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  size_t wanted = paths.size() / kFilesPerThread;
  unsigned threads = static_cast<unsigned>(std::min<size_t>({wanted, hardware, kMaxThreads}));

  // Workers take the next unread index; each slot is written by one worker
  // only, and the joins publish them all before they are looked at.
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    while (!failed.load(std::memory_order_relaxed)) {
      size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= paths.size()) return;
      read[i] = read_row(paths[i], project_key);
      if (!read[i]->ok()) failed.store(true, std::memory_order_relaxed);
    }
  };
  if (threads <= 1) {
    work();
  } else {
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& thread : pool) thread.join();
  }

  std::vector<core::model::TicketRow> rows;
  rows.reserve(paths.size());
  for (size_t i = 0; i < read.size(); ++i) {
    if (!read[i]) {
      // Left unread after another file failed. Read it now: the error to
      // report is the first one in scan order, which may be this one's.
      read[i] = read_row(paths[i], project_key);
    }
    if (!read[i]->ok()) return read[i]->error();
    rows.push_back(std::move(*read[i]).value());
  }
  return rows;
}

}  // namespace tarnwick::cli
