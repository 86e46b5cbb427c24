// A small project for the ticket store's tests: <tmp>/project with ticket
// TW-1 copied from tests/testdata/attachments2/ticket.md, its attachment
// photo.png and run.command present (gone.png is not), and docs/plan.md, the
// target of its first reference (docs/missing.md is not there).
#ifndef TARNWICK_CORE_TICKET_STORE_TICKET_STORE_TEST_SUPPORT_H_
#define TARNWICK_CORE_TICKET_STORE_TICKET_STORE_TEST_SUPPORT_H_

#include <filesystem>
#include <string>

#include "core/storage/content_hash.h"
#include "testing/temp_dir.h"

namespace tarnwick::core::ticket_store {

// Keeps the project one level below its temporary directory, so tests can put files outside the
// project and still have them in that directory. Paths are built from the key, and text and hash
// read the disk at each call, so a test that needs an earlier state has to save it first.
class TestProject {
 public:
  TestProject() : root_(dir_.path() / "project") {
    add_ticket("TW-1", fixture("ticket.md"));
    write_file(attachments("TW-1") / "photo.png", fixture("pixel.png"));
    write_file(attachments("TW-1") / "run.command", "echo hello\n");
    write_file(root_ / "docs/plan.md", "# Plan\n");
  }

  static std::string fixture(const std::string& name) {
    return tarnwick::testing::read_file(tarnwick::testing::source_path("tests/testdata/attachments2/" + name));
  }

  // Creating the attachments folder creates the ticket's folder with it. A key already in use gets
  // the new text and keeps its attachments.
  void add_ticket(const std::string& key, const std::string& text) {
    std::filesystem::create_directories(attachments(key));
    write_file(ticket_file(key), text);
  }

  // Creates the parent folders first, so tests can name a path in a folder that does not exist
  // yet.
  static void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    tarnwick::testing::write_file(path, bytes);
  }

  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& dir() const { return dir_.path(); }
  std::filesystem::path ticket_file(const std::string& key) const {
    return root_ / ".tarnwick/tickets" / key / "ticket.md";
  }
  std::filesystem::path attachments(const std::string& key) const {
    return root_ / ".tarnwick/tickets" / key / "attachments";
  }
  std::string text(const std::string& key = "TW-1") const { return tarnwick::testing::read_file(ticket_file(key)); }
  std::string hash(const std::string& key = "TW-1") const { return storage::content_hash(text(key)); }

 private:
  // Declared before root_, because members are initialised in this order and root_ is built from
  // the path of dir_.
  tarnwick::testing::TempDir dir_;
  std::filesystem::path root_;
};

}  // namespace tarnwick::core::ticket_store

#endif  // TARNWICK_CORE_TICKET_STORE_TICKET_STORE_TEST_SUPPORT_H_
