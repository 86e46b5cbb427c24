#include "cli/ticket_list.h"

#include <atomic>
#include <optional>
#include <vector>

#include "core/model/ticket_row.h"
#include "core/storage/ticket_file.h"
#include "support/parallel.h"

namespace tarnwick::cli {

namespace {

// Below this many files per thread, fewer threads (or none) read faster.
constexpr size_t kFilesPerThread = 64;

Result<support::Json> read_row(const std::filesystem::path& path, std::string_view project_key) {
  try {
    TW_ASSIGN_OR_RETURN(core::storage::TicketFile file, core::storage::read_ticket_file_owned_by(path, project_key));
    return support::to_sorted(core::model::to_json(file.row()));
  } catch (const std::exception& e) {
    // Out of memory, in practice; it ends the listing like a file that
    // cannot be read.
    return AppError::internal(std::string("Listing tickets failed: ") + e.what());
  }
}

}  // namespace

Result<support::Json> list_rows(const std::filesystem::path& root, std::string_view project_key) {
  TW_ASSIGN_OR_RETURN(std::vector<std::filesystem::path> paths, core::storage::scan_ticket_paths(root));

  // Each slot is written by the one call that owns its index; the joins in
  // support::for_each_index publish them all before they are read here.
  std::vector<std::optional<Result<support::Json>>> read(paths.size());
  std::atomic<bool> failed{false};
  support::for_each_index(
      paths.size(),
      [&](size_t i) {
        read[i] = read_row(paths[i], project_key);
        if (!read[i]->ok()) failed.store(true, std::memory_order_relaxed);
      },
      {.per_thread = kFilesPerThread, .stop = [&] { return failed.load(std::memory_order_relaxed); }});

  support::Json rows = support::Json::array();
  auto& elements = rows.get_ref<support::Json::array_t&>();
  elements.reserve(paths.size());
  for (size_t i = 0; i < read.size(); ++i) {
    // A slot left unread after another file failed is read now: the error
    // to report is the first in scan order, which may be this one's.
    if (!read[i]) read[i] = read_row(paths[i], project_key);
    if (!read[i]->ok()) return read[i]->error();
    elements.push_back(std::move(*read[i]).value());
  }
  return rows;
}

}  // namespace tarnwick::cli
