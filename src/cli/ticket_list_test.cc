#include "cli/ticket_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/ticket_row.h"
#include "core/storage/ticket_file.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"
#include "testing/ticket_corpus.h"

namespace tarnwick::cli {
namespace {

namespace fs = std::filesystem;
using ::tarnwick::testing::HasCode;
using ::tarnwick::testing::IsOk;

// The listing as it is built from whole reads: every scanned path read with
// its document, each row made a sorted value, the array rendered.
Result<std::string> listing_from_whole_reads(const fs::path& root, std::string_view project_key) {
  TW_ASSIGN_OR_RETURN(std::vector<fs::path> paths, core::storage::scan_ticket_paths(root));
  support::Json rows = support::Json::array();
  for (const fs::path& path : paths) {
    TW_ASSIGN_OR_RETURN(core::storage::TicketFile file, core::storage::read_ticket_file_owned_by(path, project_key));
    rows.push_back(support::to_sorted(core::model::to_json(file.row())));
  }
  return render(rows);
}

class TicketListTest : public ::testing::Test {
 protected:
  fs::path tickets() const { return dir_.path() / ".tarnwick" / "tickets"; }

  tarnwick::testing::TempDir dir_;
};

// Row for row and byte for byte what whole reads give, in the same order,
// over every kind of file a tickets folder holds; on one thread and on many.
TEST_F(TicketListTest, PrintsWhatWholeReadsOfEveryFileGive) {
  tarnwick::testing::write_varied_tickets(dir_.path());
  Result<std::string> expected = listing_from_whole_reads(dir_.path(), "TW");
  ASSERT_THAT(expected, IsOk());
  // Each kind is in the listing: indexed, degraded, foreign; not the links,
  // the FIFO or the folders without a file.
  EXPECT_THAT(*expected, ::testing::HasSubstr("\"state\": \"indexed\""));
  EXPECT_THAT(*expected, ::testing::HasSubstr("is a ticket of project XY"));
  EXPECT_THAT(*expected, ::testing::HasSubstr("is not UTF-8"));
  EXPECT_THAT(*expected, ::testing::Not(::testing::HasSubstr("TW-203a")));

  Result<PrintedJson> listed = list_rows(dir_.path(), "TW");
  ASSERT_THAT(listed, IsOk());
  EXPECT_EQ(listed->text, *expected);

  // Enough copies of the corpus for the listing to spread over threads.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(tickets())) names.push_back(entry.path().filename().string());
  for (int copy = 0; copy < 4; ++copy) {
    for (const std::string& name : names) {
      if (!name.starts_with("TW-") || fs::is_symlink(tickets() / name) || fs::is_fifo(tickets() / name / "ticket.md")) {
        continue;
      }
      const std::string key = name + "x" + std::to_string(copy);
      fs::copy(tickets() / name, tickets() / key, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
      const fs::path file = tickets() / key / "ticket.md";
      if (!fs::is_regular_file(fs::symlink_status(file))) continue;
      std::string text = tarnwick::testing::read_file(file);
      if (const size_t at = text.find("\nkey: " + name + "\n"); at != std::string::npos) {
        text.replace(at + 6, name.size(), key);
      }
      tarnwick::testing::write_file(file, text);
    }
  }
  Result<std::string> many_expected = listing_from_whole_reads(dir_.path(), "TW");
  ASSERT_THAT(many_expected, IsOk());
  Result<PrintedJson> many = list_rows(dir_.path(), "TW");
  ASSERT_THAT(many, IsOk());
  EXPECT_EQ(many->text, *many_expected);
}

TEST_F(TicketListTest, AnEmptyProjectIsAnEmptyArrayAndAMissingFolderTheStoresError) {
  fs::create_directories(tickets() / "TW-1a");
  Result<PrintedJson> empty = list_rows(dir_.path(), "TW");
  ASSERT_THAT(empty, IsOk());
  EXPECT_EQ(empty->text, "[]");

  fs::remove_all(tickets());
  EXPECT_THAT(list_rows(dir_.path(), "TW"), HasCode(ErrorCode::kInvalidProject));
}

// A folder name that is not UTF-8 ends the listing with the error whole
// reads give, wherever it lies among many folders.
TEST_F(TicketListTest, AFolderNameThatIsNotUtf8EndsTheListingAsWholeReadsDo) {
  for (int n = 1; n <= 300; ++n) {
    const fs::path folder = tickets() / ("TW-" + std::to_string(n) + "a");
    fs::create_directories(folder);
    tarnwick::testing::write_file(folder / "ticket.md", "not a ticket\n");
  }
  const fs::path bad = tickets() / "TW-2\xff";
  fs::create_directories(bad);
  tarnwick::testing::write_file(bad / "ticket.md", "not a ticket\n");
  Result<std::string> expected = listing_from_whole_reads(dir_.path(), "TW");
  ASSERT_THAT(expected, HasCode(ErrorCode::kParseFailed));
  Result<PrintedJson> listed = list_rows(dir_.path(), "TW");
  EXPECT_THAT(listed, HasCode(ErrorCode::kParseFailed));
  EXPECT_EQ(listed.error().message(), expected.error().message());
  EXPECT_EQ(listed.error().context(), expected.error().context());
}

}  // namespace
}  // namespace tarnwick::cli
