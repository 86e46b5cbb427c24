// Reads arbitrary bytes as a ticket file of folder TW-1 and checks what the
// index relies on: reading never fails for bytes that are there, the text is
// always UTF-8 (the bytes themselves when they are), the hash and length are
// those of the bytes, and the row, search text and conflict error can always
// be made; the search text is collapsed, lower-cased and within its limit.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/storage/content_hash.h"
#include "core/storage/ticket_file.h"
#include "support/utf8.h"

namespace {

namespace storage = tarnwick::core::storage;

void check(bool condition) {
  if (!condition) std::abort();
}

// One scratch project for the whole run, removed at exit.
class Scratch {
 public:
  Scratch() {
    char pattern[] = "/tmp/tarnwick-ticket-file-fuzz-XXXXXX";
    check(::mkdtemp(pattern) != nullptr);
    root_ = pattern;
    std::filesystem::create_directories(root_ / ".tarnwick" / "tickets" / "TW-1");
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::filesystem::path ticket() const { return root_ / ".tarnwick" / "tickets" / "TW-1" / "ticket.md"; }

 private:
  std::filesystem::path root_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(scratch.ticket(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    check(static_cast<bool>(out));
  }

  auto file = storage::read_ticket_file_owned_by(scratch.ticket(), "TW");
  check(file.ok());
  check(file->key == "TW-1");
  check(file->byte_length == bytes.size());
  check(file->content_hash == storage::content_hash(bytes));
  check(tarnwick::support::is_valid_utf8(file->text));
  if (tarnwick::support::is_valid_utf8(bytes)) check(file->text == bytes);

  const auto row = file->row();
  check(std::holds_alternative<tarnwick::core::model::IndexedRow>(row) == (file->parsed() != nullptr));

  const std::string search = file->search_text();
  check(search.size() <= storage::kSearchTextLimit);
  check(tarnwick::support::is_valid_utf8(search));
  check(search.rfind("tw-1", 0) == 0);
  check(search.find("  ") == std::string::npos);
  check(search.back() != ' ');

  const auto conflict = storage::conflict_error(*file, "expected");
  check(conflict.code() == tarnwick::ErrorCode::kConflict);

  // Collapsing is settled after one pass.
  const std::string collapsed = storage::collapse_whitespace(bytes);
  check(storage::collapse_whitespace(collapsed) == collapsed);
  return 0;
}
