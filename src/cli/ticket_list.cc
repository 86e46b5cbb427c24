#include "cli/ticket_list.h"

#include <atomic>
#include <optional>
#include <vector>

#include "core/model/ticket_row.h"
#include "core/storage/ticket_file.h"
#include "support/parallel.h"

namespace tarnwick::cli {

namespace {

using core::storage::TicketListing;

// The rows are read and written in blocks of this many folders, each block's
// text by one call: a few hundred pieces of text for a large project, not
// one per row.
constexpr size_t kFoldersPerBlock = 32;
// Below this many blocks per thread, fewer threads (or none) read faster.
constexpr size_t kBlocksPerThread = 2;

// One block of the listing as its call left it.
struct Block {
  bool done = false;
  // Its rows' printed text, each row on its own lines after a ",\n" (none
  // before the first), indented as an element of the listing.
  std::string text;
  // The first file of the block that ended the listing.
  std::optional<AppError> error;
};

// Reads the rows of folders [first, end) into `block`, up to the first file
// that cannot be read.
void read_block(const TicketListing& listing, size_t first, size_t end, std::string_view project_key, Block& block) {
  // The compact text of one row, used again for the next.
  thread_local std::string compact;
  try {
    for (size_t i = first; i < end; ++i) {
      Result<TicketListing::Read> read = listing.read(i, project_key);
      if (!read.ok()) {
        block.error = std::move(read).error();
        break;
      }
      if (read->read_error) {
        block.error = std::move(*read->read_error);
        break;
      }
      if (!read->file) continue;
      compact.clear();
      core::model::append_json(compact, read->file->row());
      if (!block.text.empty()) block.text += ",\n";
      block.text += "  ";
      append_printed(block.text, compact, 1);
    }
  } catch (const std::exception& e) {
    // Out of memory, in practice; it ends the listing like a file that
    // cannot be read.
    block.error = AppError::internal(std::string("Listing tickets failed: ") + e.what());
  }
  block.done = true;
}

}  // namespace

Result<PrintedJson> list_rows(const std::filesystem::path& root, std::string_view project_key) {
  TW_ASSIGN_OR_RETURN(TicketListing listing, TicketListing::open(core::storage::system_file_system(), root));

  // Each block is written by the one call that owns its index; the joins in
  // support::for_each_index publish them all before they are read here.
  const size_t folders = listing.size();
  std::vector<Block> blocks((folders + kFoldersPerBlock - 1) / kFoldersPerBlock);
  const auto read = [&](size_t b) {
    read_block(listing, b * kFoldersPerBlock, std::min(folders, (b + 1) * kFoldersPerBlock), project_key, blocks[b]);
  };
  std::atomic<bool> failed{false};
  support::for_each_index(
      blocks.size(),
      [&](size_t b) {
        read(b);
        if (blocks[b].error) failed.store(true, std::memory_order_relaxed);
      },
      {.per_thread = kBlocksPerThread, .stop = [&] { return failed.load(std::memory_order_relaxed); }});

  size_t size = 4;
  for (size_t b = 0; b < blocks.size(); ++b) {
    // A block left unread after another failed is read now: the error to
    // report is the first in folder order, which may be in this one.
    if (!blocks[b].done) read(b);
    if (blocks[b].error) return *std::move(blocks[b].error);
    size += blocks[b].text.size() + 2;
  }
  PrintedJson printed;
  std::string& out = printed.text;
  out.reserve(size);
  for (const Block& block : blocks) {
    if (block.text.empty()) continue;
    out += out.empty() ? "[\n" : ",\n";
    out += block.text;
  }
  out += out.empty() ? "[]" : "\n]";
  return printed;
}

}  // namespace tarnwick::cli
