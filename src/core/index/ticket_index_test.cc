/*
 * Exercises the ticket index against real ticket.md files written under a temporary project
 * folder. The usual path through a test is to write files, rebuild or ingest them, then compare
 * rows, search hits, remembered statuses and the generation number with what those steps should
 * leave. Disk errors come from a fault-injecting file system armed just before the call that
 * should meet them, and refused threads from a custom thread starter. The index sees a change on
 * disk only after the next rebuild or ingest, so the order of writing and loading matters in each
 * test.
 */
#include "core/index/ticket_index.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/storage/fault_injecting_file_system.h"
#include "core/storage/ticket_key.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"
#include "testing/ticket_corpus.h"

namespace tarnwick::core::index {
namespace {

using model::DegradedRow;
using model::IndexedRow;
using model::TicketRow;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::HasCode;
using testing::IsOk;

// The text of a ticket that parses, with one create event (evt_<key
// digits>0) and, when `comment_id` is given, a comment event after it.
std::string ticket_text(std::string_view key, std::string_view title, std::string_view status = "todo",
                        std::string_view description = "", std::string_view comment_id = "") {
  std::string text = "---\nformat: tarnwick.ticket/v1\nid: 5d0c1c52-6f0e-4b8e-9a43-2f6a4c1f0b11\nkey: ";
  text.append(key).append("\ntitle: ").append(title).append("\nstatus: ").append(status);
  text += "\npriority: none\ncreated_at: 2026-07-20T08:00:00.000Z\nupdated_at: 2026-07-20T08:00:00.000Z\n---\n";
  if (!description.empty()) text.append(description).append("\n\n");
  // The create event has the id evt_00000001 whatever the key, so a test can name it as the last
  // seen event and expect the comment event to be the one attributed.
  text +=
      "## Activity\n\n<!-- tarnwick:event\nid: evt_00000001\nkind: create\noccurred_at: 2026-07-20T08:00:00.000Z\n"
      "actor:\n  type: human\n  id: local\n-->\n### You created this ticket\n<!-- /tarnwick:event -->\n";
  if (!comment_id.empty()) {
    text += "\n<!-- tarnwick:event\nid: ";
    text.append(comment_id);
    text +=
        "\nkind: comment\noccurred_at: 2026-07-21T08:00:00.000Z\nactor:\n  type: agent\n  id: builder-1\n"
        "-->\nLooks good.\n<!-- /tarnwick:event -->\n";
  }
  return text;
}

// The bracket in the title is never closed, so the front matter does not parse and the file
// becomes a degraded row. The text names no key, yet tests find the row as TW-1 or TW-3, the name
// of its folder.
constexpr std::string_view kBroken = "---\nformat: tarnwick.ticket/v1\ntitle: [unclosed\n---\n";

// Lays files out as the index lists them: root/.tarnwick/tickets/<key>/ticket.md. The helpers
// touch only the disk; a test must rebuild or ingest before its index knows of them.
class TicketIndexTest : public ::testing::Test {
 protected:
  std::filesystem::path tickets() const { return dir_.path() / ".tarnwick" / "tickets"; }
  std::filesystem::path path_of(std::string_view key) const { return tickets() / key / "ticket.md"; }
  // Replaces what the key's folder held and returns the path in the spelling to hand to
  // ingest_attributing and remove_path, which look paths up by their text.
  std::filesystem::path write(std::string_view key, std::string_view text) {
    testing::write_file(path_of(key), text);
    return path_of(key);
  }
  std::filesystem::path write_ticket(std::string_view key, std::string_view title, std::string_view status = "todo",
                                     std::string_view description = "") {
    return write(key, ticket_text(key, title, status, description));
  }
  const std::filesystem::path& root() const { return dir_.path(); }

  // Keeps the order of the rows, so an ElementsAre on the result checks key order as well as
  // membership.
  static std::vector<std::string> keys(const std::vector<TicketRow>& rows) {
    std::vector<std::string> out;
    for (const TicketRow& row : rows) out.push_back(model::key_of(row));
    return out;
  }

  testing::TempDir dir_;
};

TEST_F(TicketIndexTest, SearchNormalisesTheQueryAndMatchesOnePieceInKeyOrder) {
  write_ticket("TW-1", "Login page crash", "todo", "The quick brown fox");
  write_ticket("TW-2", "Brown quick", "todo", "quick notes on brown paper");
  // Matching compares bytes, so the stored text and the query must be folded alike: the capitals
  // and the run of three spaces here have to end up as the query "une école" does.
  write_ticket("TW-10", "ÉCOLE Straße", "done", "Une   école");
  write("TW-3", kBroken);
  TicketIndex index;
  ASSERT_THAT(index.rebuild(root(), "TW"), IsOk());

  struct Case {
    std::string query;
    std::vector<std::string> keys;
  };
  // The first query traced: collapsed and lower-cased it becomes "quick brown", a run of bytes in
  // TW-1's description. TW-2 has the words reversed in its title and parted by "notes on" in its
  // description.
  const std::vector<Case> cases = {
      {"  QUICK  Brown ", {"TW-1"}},                        // words apart in TW-2 never match
      {"quick\tbrown\n", {"TW-1"}},                         // any white space collapses
      {"", {"TW-1", "TW-2", "TW-3", "TW-10"}},              // blank: every row, key order
      {" \t ", {"TW-1", "TW-2", "TW-3", "TW-10"}},          // TW-10 after TW-3: by number
      {"\u00A0\u2003", {"TW-1", "TW-2", "TW-3", "TW-10"}},  // Unicode white space is blank too
      {"ÉCOLE", {"TW-10"}},                                 // non-ASCII lower-cased
      {"une école", {"TW-10"}},                             // description white space collapsed
      {"straße", {"TW-10"}},
      {"tw-3", {"TW-3"}},  // a degraded row is searched by its key
      {"brown", {"TW-1", "TW-2"}},
      {"nothing like it", {}},
  };
  for (const Case& c : cases) {
    const model::SearchResult result = index.search(c.query);
    EXPECT_THAT(keys(result.tickets), ElementsAreArray(c.keys)) << "query " << c.query;
    EXPECT_GE(result.elapsed_ms, 0.0);
  }
}

TEST_F(TicketIndexTest, SearchKeepsTheFirstHundredMatchesInKeyOrder) {
  // Written from the highest number down, so creation order cannot pass for key order.
  for (int n = 150; n >= 1; --n) write_ticket("TW-" + std::to_string(n), "Common word");
  TicketIndex index;
  ASSERT_THAT(index.rebuild(root(), "TW"), IsOk());
  // Key order goes by number: TW-100 is the last one kept. Sorting keys as text would put TW-100
  // before TW-2 and give another hundred.
  std::vector<std::string> first_hundred;
  for (int n = 1; n <= 100; ++n) first_hundred.push_back("TW-" + std::to_string(n));
  EXPECT_THAT(keys(index.search("common").tickets), ElementsAreArray(first_hundred));
  EXPECT_THAT(keys(index.search("").tickets), ElementsAreArray(first_hundred));
  EXPECT_EQ(index.snapshot().rows.size(), 150u);
}

// A tickets folder that is gone, or there but cannot be listed, fails the
// rebuild; the index keeps what it had.
TEST_F(TicketIndexTest, RebuildThatCannotListTheTicketsKeepsWhatItHad) {
  write_ticket("TW-1", "One");
  storage::FaultInjectingFileSystem fs;
  TicketIndex index(fs, 1);
  ASSERT_THAT(index.rebuild(root(), "TW"), IsOk());

  // Fails the next directory listing only; the rebuild after it gets past this fault and meets the
  // renamed folder instead.
  fs.fail_nth(storage::FileOp::kListDirectory, 1, EIO);
  EXPECT_THAT(index.rebuild(root(), "TW"), HasCode(ErrorCode::kIo));
  std::filesystem::rename(tickets(), dir_.path() / "away");
  EXPECT_THAT(index.rebuild(root(), "TW"), HasCode(ErrorCode::kInvalidProject));

  const model::IndexSnapshot after = index.snapshot();
  // Only the first rebuild counted. A failed listing returns before the lock is taken, so neither
  // the tables nor the generation move.
  EXPECT_EQ(after.generation, 1u);
  EXPECT_THAT(keys(after.rows), ElementsAre("TW-1"));
}

// Three calls change the tables here: the rebuild makes the generation 1, the ingest 2 and the
// removal 3. An empty project still counts, because the tables are replaced all the same.
TEST_F(TicketIndexTest, GenerationCountsEveryChangeAndNothingElse) {
  std::filesystem::create_directories(tickets());
  TicketIndex index;
  EXPECT_EQ(index.snapshot().generation, 0u);

  Result<model::IndexSnapshot> empty = index.rebuild(root(), "TW");
  ASSERT_THAT(empty, IsOk());
  EXPECT_TRUE(empty->rows.empty());
  EXPECT_EQ(empty->generation, 1u);

  const std::filesystem::path one = write_ticket("TW-1", "One");
  ASSERT_THAT(index.ingest_attributing(one, "TW", std::nullopt), IsOk());
  EXPECT_EQ(index.generation(), 2u);

  // Failures and lookups leave it.
  EXPECT_THAT(index.ingest_attributing(path_of("TW-9"), "TW", std::nullopt), HasCode(ErrorCode::kIo));
  // An unknown path returns before the generation is raised. The second removal of TW-1 below
  // takes the same way out, since the first one erased its path entry.
  EXPECT_EQ(index.remove_path(path_of("TW-9")), std::nullopt);
  (void)index.search("one");
  (void)index.row("TW-1");
  EXPECT_EQ(index.snapshot().generation, 2u);
  EXPECT_THAT(keys(index.snapshot().rows), ElementsAre("TW-1"));

  EXPECT_EQ(index.remove_path(one), "TW-1");
  EXPECT_EQ(index.generation(), 3u);
  EXPECT_EQ(index.row("TW-1"), std::nullopt);
  EXPECT_EQ(index.remove_path(one), std::nullopt);
  EXPECT_EQ(index.generation(), 3u);
}

// A rebuild measures from before the listing until its rows are copied, while snapshot sets a
// constant 0.0. Rows and generation must agree because nothing changes the index between the two.
TEST_F(TicketIndexTest, SnapshotReportsNoRebuildTimeAndRebuildItsOwn) {
  write_ticket("TW-1", "One");
  TicketIndex index;
  Result<model::IndexSnapshot> rebuilt = index.rebuild(root(), "TW");
  ASSERT_THAT(rebuilt, IsOk());
  EXPECT_GT(rebuilt->rebuild_ms, 0.0);
  const model::IndexSnapshot snapshot = index.snapshot();
  EXPECT_EQ(snapshot.rebuild_ms, 0.0);
  EXPECT_EQ(snapshot.rows, rebuilt->rows);
  EXPECT_EQ(snapshot.generation, rebuilt->generation);
}

// A missing row gives none. An indexed row records a test failure but still returns, since an
// ASSERT cannot be used in a function that returns a value.
std::optional<ticket::Status> last_known(const std::optional<TicketRow>& row) {
  if (!row) return std::nullopt;
  const auto* degraded = std::get_if<DegradedRow>(&*row);
  if (!degraded) ADD_FAILURE() << "expected a degraded row";
  return degraded ? degraded->last_known_status : std::nullopt;
}

TEST_F(TicketIndexTest, DegradedRowsKeepTheLastIndexedStatusOfTheirKey) {
  std::filesystem::create_directories(tickets());
  TicketIndex index;
  const std::filesystem::path path = write_ticket("TW-1", "One", "in_progress");
  ASSERT_THAT(index.ingest_attributing(path, "TW", std::nullopt), IsOk());

  write("TW-1", kBroken);
  Result<IngestedTicket> broken = index.ingest_attributing(path, "TW", std::nullopt);
  ASSERT_THAT(broken, IsOk());
  // The remembered status is put into the row before the row is copied into the answer, so the
  // answer and the stored row, checked below, both carry it.
  EXPECT_EQ(last_known(broken->row), ticket::Status::kInProgress);
  EXPECT_EQ(broken->attribution, std::nullopt);
  EXPECT_EQ(last_known(index.row("TW-1")), ticket::Status::kInProgress);

  // A rebuild of a key still present keeps it.
  Result<model::IndexSnapshot> rebuilt = index.rebuild(root(), "TW");
  ASSERT_THAT(rebuilt, IsOk());
  // The file on disk is still broken, so in_progress can come only from the remembered statuses,
  // which a rebuild prunes but does not clear.
  EXPECT_EQ(last_known(rebuilt->rows.at(0)), ticket::Status::kInProgress);

  // Removing the path forgets it.
  EXPECT_EQ(index.remove_path(path), "TW-1");
  // The same broken file comes in again, now with nothing remembered for its key.
  ASSERT_THAT(index.ingest_attributing(path, "TW", std::nullopt), IsOk());
  EXPECT_EQ(last_known(index.row("TW-1")), std::nullopt);
}

TEST_F(TicketIndexTest, RebuildForgetsStatusesOfKeysItDidNotFind) {
  std::filesystem::create_directories(tickets());
  TicketIndex index;
  const std::filesystem::path path = write_ticket("TW-5", "Five", "done");
  ASSERT_THAT(index.ingest_attributing(path, "TW", std::nullopt), IsOk());
  // Only the ticket's own folder goes. The tickets folder must stay, or the rebuild would fail and
  // keep the remembered status.
  std::filesystem::remove_all(path.parent_path());
  ASSERT_THAT(index.rebuild(root(), "TW"), IsOk());
  write("TW-5", kBroken);
  ASSERT_THAT(index.ingest_attributing(path, "TW", std::nullopt), IsOk());
  EXPECT_EQ(last_known(index.row("TW-5")), std::nullopt);
}

TEST_F(TicketIndexTest, IngestAttributesTheChangeToEventsAfterTheLastSeen) {
  std::filesystem::create_directories(tickets());
  // Two events in file order: create evt_00000001, then comment evt_00000002.
  const std::filesystem::path path = write("TW-1", ticket_text("TW-1", "One", "todo", "", "evt_00000002"));
  TicketIndex index;

  // The last seen event is the newest one, so nothing follows it and there is no attribution,
  // though the row is still taken in.
  Result<IngestedTicket> seen = index.ingest_attributing(path, "TW", "evt_00000002");
  ASSERT_THAT(seen, IsOk());
  EXPECT_EQ(seen->attribution, std::nullopt);
  EXPECT_TRUE(std::holds_alternative<IndexedRow>(seen->row));

  Result<IngestedTicket> unseen = index.ingest_attributing(path, "TW", std::nullopt);
  ASSERT_THAT(unseen, IsOk());
  ASSERT_TRUE(unseen->attribution.has_value());
  EXPECT_EQ(unseen->attribution->id, "evt_00000002");
  EXPECT_EQ(unseen->attribution->kind, "comment");

  Result<IngestedTicket> earlier = index.ingest_attributing(path, "TW", "evt_00000001");
  ASSERT_THAT(earlier, IsOk());
  ASSERT_TRUE(earlier->attribution.has_value());
  EXPECT_EQ(earlier->attribution->id, "evt_00000002");
  // The last seen id affects the attribution only; the same file gives the same row each time.
  EXPECT_EQ(index.row("TW-1"), unseen->row);
}

TEST_F(TicketIndexTest, IngestUnderAnotherPathDropsTheOldPath) {
  const std::filesystem::path first = write_ticket("TW-1", "One");
  // Names the same file with an extra "." in the path. Paths are compared as text, not normalised,
  // so to the index this is a different path with the same key.
  const std::filesystem::path second = root() / "." / ".tarnwick" / "tickets" / "TW-1" / "ticket.md";
  TicketIndex index;
  ASSERT_THAT(index.ingest_attributing(first, "TW", std::nullopt), IsOk());
  ASSERT_THAT(index.ingest_attributing(second, "TW", std::nullopt), IsOk());
  // The first path no longer leads to the record the second one holds.
  EXPECT_EQ(index.remove_path(first), std::nullopt);
  EXPECT_EQ(index.row("TW-1").has_value(), true);
  EXPECT_EQ(index.remove_path(second), "TW-1");
  EXPECT_TRUE(index.snapshot().rows.empty());
}

TEST_F(TicketIndexTest, ReadersSeeWholeStatesWhileTheIndexChanges) {
  for (int n = 1; n <= 120; ++n) write_ticket("TW-" + std::to_string(n), "Shared word");
  TicketIndex index(4);
  ASSERT_THAT(index.rebuild(root(), "TW"), IsOk());
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  auto read = [&] {
    uint64_t last_generation = 0;
    while (!done.load()) {
      const model::IndexSnapshot snapshot = index.snapshot();
      // The files never change, so each whole state has 120 rows; another count would mean a
      // half-replaced table. The generation may repeat between two reads but must not go back.
      if (snapshot.generation < last_generation || snapshot.rows.size() != 120) ++torn;
      last_generation = snapshot.generation;
      // All 120 tickets match, so a whole state fills the search limit of 100.
      if (index.search("shared").tickets.size() != kSearchLimit) ++torn;
    }
  };
  std::thread first(read);
  std::thread second(read);
  for (int round = 0; round < 5; ++round) {
    ASSERT_THAT(index.rebuild(root(), "TW"), IsOk());
    ASSERT_THAT(index.ingest_attributing(path_of("TW-7"), "TW", std::nullopt), IsOk());
  }
  // Must come before the joins: the readers loop until they see it.
  done = true;
  first.join();
  second.join();
  EXPECT_EQ(torn.load(), 0);
  // One rebuild at the start, then five rounds of a rebuild and an ingest: 1 + 5 * 2 = 11.
  EXPECT_EQ(index.generation(), 11u);
}

TEST_F(TicketIndexTest, IngestOfAFileThatCannotBeReadShowsItDegradedAndOfAGoneOneFails) {
  const std::filesystem::path path = write_ticket("TW-1", "One");
  storage::FaultInjectingFileSystem fs;
  TicketIndex index(fs, 1);
  ASSERT_THAT(index.rebuild(root(), "TW"), IsOk());
  fs.fail_nth(storage::FileOp::kReadFile, 1, EIO);  // counted from now
  Result<IngestedTicket> unreadable = index.ingest_attributing(path, "TW", std::nullopt);
  ASSERT_THAT(unreadable, IsOk());
  const auto* degraded = std::get_if<DegradedRow>(&unreadable->row);
  ASSERT_NE(degraded, nullptr);
  EXPECT_EQ(degraded->diagnostic.code, ErrorCode::kIo);
  EXPECT_EQ(degraded->last_known_status, std::optional(ticket::Status(ticket::Status::kTodo)));
  EXPECT_EQ(index.row("TW-1"), std::optional<TicketRow>(unreadable->row));
  // The rebuild made it 1 and the unreadable file 2: a degraded row is a change like any other.
  EXPECT_EQ(index.generation(), 2u);

  const std::optional<TicketRow> before = index.row("TW-1");
  // The file is still on disk, but the index is told it is gone. The call fails before the lock,
  // so even the degraded row stays as it was.
  fs.fail_nth(storage::FileOp::kReadFile, 1, ENOENT);
  EXPECT_THAT(index.ingest_attributing(path, "TW", std::nullopt), HasCode(ErrorCode::kIo));
  EXPECT_EQ(index.row("TW-1"), before);
  EXPECT_EQ(index.generation(), 2u);
}

TEST_F(TicketIndexTest, RebuildShowsAnUnreadableFileDegradedAndLeavesOutAVanishedOne) {
  write_ticket("TW-1", "One");
  write_ticket("TW-2", "Two");
  write_ticket("TW-3", "Three");
  storage::FaultInjectingFileSystem fs;
  // Files are read in path order on one thread: TW-1, TW-2, TW-3.
  fs.fail_nth(storage::FileOp::kReadFile, 1, EACCES);
  // Both counts start before anything is read: the first read, TW-1, is refused and becomes a
  // degraded row, the second, TW-2, finds no file and is left out, and TW-3 is read normally.
  fs.fail_nth(storage::FileOp::kReadFile, 2, ENOENT);
  TicketIndex index(fs, 1);
  Result<model::IndexSnapshot> rebuilt = index.rebuild(root(), "TW");
  ASSERT_THAT(rebuilt, IsOk());
  ASSERT_THAT(keys(rebuilt->rows), ElementsAre("TW-1", "TW-3"));
  const auto* unreadable = std::get_if<DegradedRow>(&rebuilt->rows[0]);
  ASSERT_NE(unreadable, nullptr);
  EXPECT_EQ(unreadable->diagnostic.code, ErrorCode::kPermissionDenied);
  EXPECT_FALSE(unreadable->read_only);
  EXPECT_TRUE(std::holds_alternative<IndexedRow>(rebuilt->rows[1]));
  // Still searchable by its key.
  EXPECT_THAT(keys(index.search("tw-1").tickets), ElementsAre("TW-1"));
}

TEST_F(TicketIndexTest, RebuildOnManyThreadsMatchesOneThread) {
  for (int n = 1; n <= 400; ++n) {
    const std::string key = "TW-" + std::to_string(n);
    // Every seventh ticket is broken, 57 of the 400, so degraded and indexed rows are mixed across
    // the readers' shares.
    if (n % 7 == 0) {
      write(key, kBroken);
    } else {
      write_ticket(key, "Ticket " + std::to_string(n), n % 2 ? "todo" : "done", "Body of " + key);
    }
  }
  write_ticket("XY-1", "Another project's ticket");
  TicketIndex serial(1);
  TicketIndex parallel(8);
  Result<model::IndexSnapshot> one = serial.rebuild(root(), "TW");
  Result<model::IndexSnapshot> many = parallel.rebuild(root(), "TW");
  ASSERT_THAT(one, IsOk());
  ASSERT_THAT(many, IsOk());
  // The 400 TW tickets and XY-1: a ticket from outside the project key still gets a row.
  EXPECT_EQ(one->rows.size(), 401u);
  EXPECT_EQ(one->rows, many->rows);
  // Matches TW-1, TW-10 to TW-19 and TW-100 to TW-199, less the 15 broken ones among them: 96
  // rows, under the search limit, so the whole match sets are compared.
  EXPECT_EQ(serial.search("body of tw-1").tickets, parallel.search("body of tw-1").tickets);

  // Reader threads that cannot be started leave their files to the others,
  // and the index is just as full. After the first refusal no more are
  // asked for.
  for (const std::set<int>& refused : {std::set<int>{1}, std::set<int>{3}, std::set<int>{1, 2, 3, 4, 5}}) {
    SCOPED_TRACE(::testing::PrintToString(refused));
    std::atomic<int> asked{0};
    TicketIndex starved(storage::system_file_system(), 6, [&](std::function<void()> body) {
      // Throws what std::thread itself throws when the system has no thread to give.
      if (refused.contains(++asked))
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      return std::thread(std::move(body));
    });
    Result<model::IndexSnapshot> rebuilt = starved.rebuild(root(), "TW");
    ASSERT_THAT(rebuilt, IsOk());
    // The set is ordered, so its first element is the first refusal. With {3}, two readers start,
    // the third request throws and asking stops at 3; with 1 refused, the rebuilding thread reads
    // everything itself.
    EXPECT_EQ(asked.load(), *refused.begin());
    EXPECT_EQ(rebuilt->rows, one->rows);
  }
}

// The rows the index loads are those of whole reads of every listed file, in
// key order; its search texts are theirs too.
TEST_F(TicketIndexTest, RebuildGivesTheRowsAndSearchTextsOfWholeReads) {
  testing::write_varied_tickets(root());
  Result<std::vector<std::filesystem::path>> paths = storage::scan_ticket_paths(root());
  ASSERT_THAT(paths, IsOk());
  // Ordered by KeyOrder rather than as text, so walking the map gives the order the index must
  // answer in.
  std::map<std::string, TicketRow, std::function<bool(const std::string&, const std::string&)>> expected(
      [](const std::string& a, const std::string& b) { return storage::KeyOrder(a) < storage::KeyOrder(b); });
  std::vector<std::string> texts;
  for (const std::filesystem::path& path : *paths) {
    Result<std::optional<storage::TicketFile>> file =
        storage::read_ticket_file_for_index(storage::system_file_system(), path, "TW");
    ASSERT_THAT(file, IsOk());
    ASSERT_TRUE(file->has_value());
    expected.insert_or_assign((*file)->key, (*file)->row());
    texts.push_back((*file)->search_text());
  }
  std::vector<TicketRow> rows;
  for (auto& [key, row] : expected) rows.push_back(row);

  TicketIndex index(2);
  Result<model::IndexSnapshot> rebuilt = index.rebuild(root(), "TW");
  ASSERT_THAT(rebuilt, IsOk());
  EXPECT_EQ(rebuilt->rows, rows);
  // Each file's whole search text finds it.
  for (size_t i = 0; i < paths->size(); ++i) {
    const std::string key = *storage::directory_key((*paths)[i]);
    // The text is normalised again as a query, so it must come through that unchanged to match.
    // Contains, not equality, because another ticket's text may hold this one.
    EXPECT_THAT(keys(index.search(texts[i]).tickets), ::testing::Contains(key)) << key;
  }
}

}  // namespace
}  // namespace tarnwick::core::index
