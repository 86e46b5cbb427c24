/*
 * Writes ticket files into a scratch project and checks what the store makes of them: the file
 * read with its hash, text and document, the row and search text derived from it, the listing of a
 * project, the step from key to path, and the conflict error. The helpers below build ticket text
 * from parts, the fixture puts it on disk under .tarnwick/tickets, and the tests then call the
 * storage functions on real paths. Where a real disk can't easily be made to fail, a
 * FaultInjectingFileSystem stands in and fails a chosen call by its number. Many expectations are
 * whole messages or whole contexts, so a change of wording or an added context key shows up here.
 */
#include "core/storage/ticket_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/storage/content_hash.h"
#include "core/storage/fault_injecting_file_system.h"
#include "support/utf8.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::core::storage {
namespace {

namespace fs = std::filesystem;
using tarnwick::testing::HasCode;
using tarnwick::testing::HasContext;
using tarnwick::testing::HasMessage;
using tarnwick::testing::IsOk;
using tarnwick::testing::TempDir;
using tarnwick::testing::write_file;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A ticket file of `key` that parses, with extra front-matter lines and a
// body when given.
std::string ticket_text(std::string_view key, std::string_view extra_front = "", std::string_view body = "") {
  // The extra front matter goes in between priority and created_at, so it must be whole lines that
  // each end in a newline: "rank: a0" without one would run into "created_at:". The body starts
  // right after the closing "---" line.
  return "---\nformat: tarnwick.ticket/v1\nid: 6f7a8b9c-0d1e-4f2a-9b3c-4d5e6f7a8b9c\nkey: " + std::string(key) +
         "\ntitle: Fix the login\nstatus: in_review\npriority: p2\n" + std::string(extra_front) +
         "created_at: 2026-07-01T00:00:00Z\nupdated_at: 2026-07-05T00:00:00Z\n---\n" + std::string(body);
}

std::string event(std::string_view id, std::string_view kind, std::string_view at, std::string_view actor) {
  // The actor text is pasted in as it is under "actor:", so it has to be indented lines ending in
  // a newline; otherwise the closing "-->" would land on the actor's last line.
  return "<!-- tarnwick:event\nid: " + std::string(id) + "\nkind: " + std::string(kind) +
         "\noccurred_at: " + std::string(at) + "\nactor:\n" + std::string(actor) + "-->\n### Someone did it\n" +
         "<!-- /tarnwick:event -->\n\n";
}

// The two leading spaces nest these lines under "actor:" in an event, and the final newline keeps
// the marker's "-->" on a line of its own.
constexpr std::string_view kLocal = "  type: human\n  id: local\n";
constexpr std::string_view kBuilder = "  type: agent\n  id: builder-1\n  name: Builder\n";
// Without a name, the conflict error has to fall back to the id, "builder-2".
constexpr std::string_view kNamelessAgent = "  type: agent\n  id: builder-2\n";
// Neither id nor name is given, so the conflict error can state a type but has no name to offer.
constexpr std::string_view kUnknown = "  type: unknown\n";

// The body of a ticket with two checklist items (one checked), an
// attachment and three events whose file order differs from their time
// order: the last by time is the comment of the agent Builder.
std::string busy_body() {
  // The counts the row test expects come from here: 1 of 2 items checked, 1 attachment, and 2
  // comments, because the third event is a create. No test writes attachments/shot.png to disk;
  // the attachment is counted from its record in the body alone.
  return "Some words.\n\n## Checklist\n\n- [x] One <!-- tarnwick:item=ck_0a1b2c3d -->\n"
         "- [ ] Two <!-- tarnwick:item=ck_4e5f6a7b -->\n\n## Attachments\n\n"
         "<!-- tarnwick:attachment\nid: att_9c8b7a6d\nfile: attachments/shot.png\nname: shot.png\n"
         "media_type: image/png\nsize: 20\nadded_at: 2026-07-02T09:00:00.000Z\nadded_by:\n  type: human\n"
         "  id: local\n-->\n[shot.png](<./attachments/shot.png>)\n<!-- /tarnwick:attachment -->\n\n"
         "## Activity\n\n" +
         event("evt_00000003", "comment", "2026-07-05T00:00:00.000Z", kBuilder) +
         event("evt_00000001", "create", "2026-07-01T00:00:00.000Z", kLocal) +
         event("evt_00000002", "comment", "2026-07-03T00:00:00.000Z", kLocal);
}

// GoogleTest makes a new fixture object for each test, so tests share no files. The tickets folder
// does not exist until a test creates it, which the tests of a missing folder rely on.
class TicketFileTest : public ::testing::Test {
 protected:
  // Creates the folders on the way and returns the path written. A loop that passes the same
  // folder again is meant to replace the earlier file, as the UTF-8 and conflict tests do with
  // TW-4 and TW-1.
  fs::path ticket(std::string_view folder, std::string_view bytes) {
    const fs::path path = dir_.path() / ".tarnwick" / "tickets" / folder / "ticket.md";
    fs::create_directories(path.parent_path());
    write_file(path, bytes);
    return path;
  }
  fs::path root() const { return dir_.path(); }
  // Merely builds the path; nothing is created by asking for it.
  fs::path tickets() const { return dir_.path() / ".tarnwick" / "tickets"; }

  TempDir dir_;
};

TEST_F(TicketFileTest, ReadsATicketWithItsHashLengthAndRelativePath) {
  const std::string text = ticket_text("TW-1");
  const fs::path path = ticket("TW-1", text);
  // With no project key there is no ownership to check, so the same file must read alike in both
  // rounds.
  for (std::optional<std::string_view> project_key :
       {std::optional<std::string_view>("TW"), std::optional<std::string_view>()}) {
    Result<TicketFile> file = read_ticket_file_owned_by(path, project_key);
    ASSERT_THAT(file, IsOk());
    EXPECT_EQ(file->key, "TW-1");
    EXPECT_EQ(file->path, path);
    EXPECT_EQ(file->relative_path, ".tarnwick/tickets/TW-1/ticket.md");
    EXPECT_EQ(file->content_hash, content_hash(text));
    EXPECT_EQ(file->text, text);
    EXPECT_EQ(file->byte_length, text.size());
    ASSERT_NE(file->parsed(), nullptr);
    EXPECT_EQ(file->parsed()->ticket.title, "Fix the login");
  }
}

// The key and the relative path come from the folder name, so a file called copy.md in TW-2 still
// reports the ticket.md path of TW-2, while `path` stays what the caller gave.
TEST_F(TicketFileTest, RelativePathIsBuiltFromTheFolderWhateverTheFileIsCalled) {
  const fs::path path = tickets() / "TW-2" / "copy.md";
  fs::create_directories(path.parent_path());
  write_file(path, ticket_text("TW-2"));
  Result<TicketFile> file = read_ticket_file_owned_by(path, "TW");
  ASSERT_THAT(file, IsOk());
  EXPECT_EQ(file->relative_path, ".tarnwick/tickets/TW-2/ticket.md");
}

TEST_F(TicketFileTest, AFolderOfAnotherProjectIsNotParsed) {
  struct Case {
    std::string folder;
    std::string message;
  };
  // UXA-3 shows that the project part of the key is compared whole: "UXA" begins with "UX" and is
  // still another project. The names "notes" and "-3" have no project part to report, so they get
  // the other message, which explains how a ticket folder is named.
  const std::vector<Case> cases = {
      {"TW-3",
       "TW-3 is a ticket of project TW, and this project's key is UX. The folder is shown as it is on disk and "
       "nothing in it has been changed. Move it back to the TW project, or rename the folder and its key field to a "
       "UX- key yourself."},
      {"UXA-3",
       "UXA-3 is a ticket of project UXA, and this project's key is UX. The folder is shown as it is on disk and "
       "nothing in it has been changed. Move it back to the UXA project, or rename the folder and its key field to "
       "a UX- key yourself."},
      {"notes",
       "notes is not a ticket of project UX. A ticket folder is named UX-<number>, like UX-1. The folder is shown "
       "as it is on disk and nothing in it has been changed."},
      {"-3",
       "-3 is not a ticket of project UX. A ticket folder is named UX-<number>, like UX-1. The folder is shown as it "
       "is on disk and nothing in it has been changed."},
  };
  for (const Case& c : cases) {
    // Even a ticket that would parse under its own key, with a stray byte.
    const std::string bytes = ticket_text(c.folder) + "caf\xe9\n";
    // The stray byte makes the file invalid UTF-8 as well, yet the expected diagnostic is the
    // foreign project one: ownership is settled before the bytes are judged.
    Result<TicketFile> file = read_ticket_file_owned_by(ticket(c.folder, bytes), "UX");
    ASSERT_THAT(file, IsOk()) << c.folder;
    ASSERT_FALSE(file->document.ok()) << c.folder;
    EXPECT_EQ(file->document.diagnostic(), Diagnostic::parse_failed(c.message)) << c.folder;
    EXPECT_EQ(file->document.diagnostic(), foreign_project_diagnostic("UX", c.folder));
    EXPECT_THAT(file->text, HasSubstr("caf\xef\xbf\xbd\n"));  // decoded lossily
    // The hash is taken of the bytes on disk, not of the decoded text, where the one byte e9 has
    // become the three bytes of U+FFFD.
    EXPECT_EQ(file->content_hash, content_hash(bytes));
    const model::TicketRow row = file->row();
    ASSERT_TRUE(std::holds_alternative<model::DegradedRow>(row));
    // A foreign folder is degraded but not read-only; that flag is kept for tickets of a newer
    // format.
    EXPECT_FALSE(std::get<model::DegradedRow>(row).read_only);
  }
}

TEST_F(TicketFileTest, BytesThatAreNotUtf8AreDescribedAndKeptAsStored) {
  struct Case {
    std::string tail;  // after a valid ticket of 217 bytes
    std::string description;
  };
  // The index in each message counts bytes from the start of the file, so it is this size plus the
  // valid bytes of the tail before the bad sequence: "a" and then ff gives at + 1, "ok " and then
  // a cut emoji gives at + 3.
  const size_t at = ticket_text("TW-4").size();
  // The byte count in a message is the length of the longest start that could still have become a
  // character. In e2 82 "A" two bytes fit before the "A" breaks it, in f0 9f 98 "x" three do. A
  // surrogate's ed cannot be followed by a0, and c0 can start nothing, so both count 1. A sequence
  // cut off by the end of the file is called incomplete instead and has no count.
  const std::vector<Case> cases = {
      {"a\xff", "invalid utf-8 sequence of 1 bytes from index " + std::to_string(at + 1)},
      {"\xe2\x82"
       "A",
       "invalid utf-8 sequence of 2 bytes from index " + std::to_string(at)},
      {"\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index " + std::to_string(at)},  // a surrogate
      {"\xc0\xaf", "invalid utf-8 sequence of 1 bytes from index " + std::to_string(at)},      // overlong
      {"\xf0\x9f\x98"
       "x",
       "invalid utf-8 sequence of 3 bytes from index " + std::to_string(at)},
      {"ok \xf0\x9f\x98", "incomplete utf-8 byte sequence from index " + std::to_string(at + 3)},
  };
  for (const Case& c : cases) {
    const std::string bytes = ticket_text("TW-4") + c.tail;
    Result<TicketFile> file = read_ticket_file_owned_by(ticket("TW-4", bytes), "TW");
    ASSERT_THAT(file, IsOk());
    ASSERT_FALSE(file->document.ok());
    EXPECT_EQ(file->document.diagnostic(),
              Diagnostic::parse_failed("ticket.md is not UTF-8 and was left untouched: " + c.description));
    // Hash and length describe the stored bytes even though `text` holds replacement characters,
    // so a later comparison with the file on disk still works.
    EXPECT_EQ(file->content_hash, content_hash(bytes));
    EXPECT_EQ(file->byte_length, bytes.size());
    EXPECT_THAT(file->text, HasSubstr("\xef\xbf\xbd"));
    const model::TicketRow row = file->row();
    ASSERT_TRUE(std::holds_alternative<model::DegradedRow>(row));
    EXPECT_FALSE(std::get<model::DegradedRow>(row).read_only);
  }
}

TEST_F(TicketFileTest, ReadFailuresAreErrorsOfTheRead) {
  // No folder was created, so the read itself fails. That is an error of the call and not a
  // Diagnostic in the document, since there are no bytes to describe.
  Result<TicketFile> missing = read_ticket_file_owned_by(tickets() / "TW-5" / "ticket.md", "TW");
  EXPECT_THAT(missing, HasCode(ErrorCode::kIo));
  EXPECT_THAT(missing, HasContext("cause", "missing"));
  EXPECT_THAT(missing.error().message(), StartsWith("Reading ticket failed for ticket.md."));

  // The ticket inside is fine; the folder name alone makes the read fail, because the key is taken
  // from it and has to be UTF-8. This needs a file system that accepts such a byte in a name, as
  // the usual Linux ones do.
  const fs::path odd = ticket("TW-\xff", ticket_text("TW-1"));
  Result<TicketFile> not_utf8 = read_ticket_file_owned_by(odd, "TW");
  EXPECT_THAT(not_utf8, HasCode(ErrorCode::kParseFailed));
  EXPECT_THAT(not_utf8, HasMessage("A ticket directory must have a UTF-8 name"));
  EXPECT_FALSE(not_utf8.error().recoverable());
  // The path in the context is decoded lossily, so ff appears as U+FFFD and the error itself stays
  // valid UTF-8.
  EXPECT_THAT(not_utf8, HasContext("path", (tickets() / "TW-\xef\xbf\xbd" / "ticket.md").string()));
}

// A bare "ticket.md" has no folder above it, and the folder above "/ticket.md" is the root, whose
// name is empty; neither gives a key. Nothing needs to exist on disk for this.
TEST(DirectoryKeyTest, IsTheUtf8NameOfTheFolderAbove) {
  EXPECT_EQ(directory_key("/p/.tarnwick/tickets/TW-1/ticket.md"), "TW-1");
  EXPECT_EQ(directory_key("TW-1/ticket.md"), "TW-1");
  EXPECT_EQ(directory_key("ticket.md"), std::nullopt);
  EXPECT_EQ(directory_key("/ticket.md"), std::nullopt);
  EXPECT_EQ(directory_key("/p/TW-\xfe/ticket.md"), std::nullopt);
}

TEST_F(TicketFileTest, ARowOfAParsedTicketCountsItsParts) {
  // The suffix letter in TW-6k belongs to the key and must survive into the row and the relative
  // path unchanged.
  const std::string text = ticket_text("TW-6k", "labels:\n  - ui\n  - auth\nrank: a0\n", busy_body());
  Result<TicketFile> file = read_ticket_file_owned_by(ticket("TW-6k", text), "TW");
  ASSERT_THAT(file, IsOk());
  ASSERT_NE(file->parsed(), nullptr) << file->document.diagnostic();
  const model::TicketRow row = file->row();
  ASSERT_TRUE(std::holds_alternative<model::IndexedRow>(row));
  const model::IndexedRow& indexed = std::get<model::IndexedRow>(row);
  EXPECT_EQ(indexed.key, "TW-6k");
  EXPECT_EQ(indexed.id, "6f7a8b9c-0d1e-4f2a-9b3c-4d5e6f7a8b9c");
  EXPECT_EQ(indexed.status, ticket::Status::kInReview);
  EXPECT_EQ(indexed.labels, (std::vector<std::string>{"ui", "auth"}));
  EXPECT_EQ(indexed.rank, "a0");
  // The front matter has no type line, and the row reports that as none instead of a default.
  EXPECT_EQ(indexed.type, std::nullopt);
  EXPECT_EQ(indexed.checked_count, 1u);
  EXPECT_EQ(indexed.checklist_count, 2u);
  EXPECT_EQ(indexed.comment_count, 2u);
  EXPECT_EQ(indexed.attachment_count, 1u);
  ASSERT_TRUE(indexed.last_activity.has_value());
  // Event 3 stands first in the file and event 2 last, so taking either the final record or the
  // first by id would give another answer; the latest occurred_at decides.
  EXPECT_EQ(indexed.last_activity->id, "evt_00000003");
  EXPECT_EQ(indexed.last_activity->kind, "comment");
  EXPECT_EQ(indexed.last_activity->occurred_at, "2026-07-05T00:00:00.000Z");
  EXPECT_EQ(indexed.last_activity->actor, ticket::Actor::agent("builder-1", "Builder"));
  EXPECT_EQ(indexed.content_hash, content_hash(text));
  EXPECT_EQ(indexed.relative_path, ".tarnwick/tickets/TW-6k/ticket.md");
  // An empty list here means that no record of the body was set aside as faulty, so the counts
  // above are of everything busy_body wrote.
  EXPECT_TRUE(indexed.record_diagnostics.empty());

  // No Activity section gives no last activity, although the ticket still has created_at and
  // updated_at; those are not used to make one up.
  Result<TicketFile> quiet = read_ticket_file_owned_by(ticket("TW-7", ticket_text("TW-7")), "TW");
  ASSERT_THAT(quiet, IsOk());
  EXPECT_FALSE(std::get<model::IndexedRow>(quiet->row()).last_activity.has_value());
}

TEST_F(TicketFileTest, ATicketOfANewerFormatIsAReadOnlyDegradedRow) {
  std::string text = ticket_text("TW-8");
  // The first "v1" in the text is the one in the format line, so the file differs from a readable
  // ticket in its version alone.
  text.replace(text.find("v1"), 2, "v2");
  Result<TicketFile> file = read_ticket_file_owned_by(ticket("TW-8", text), "TW");
  ASSERT_THAT(file, IsOk());
  const model::TicketRow row = file->row();
  ASSERT_TRUE(std::holds_alternative<model::DegradedRow>(row));
  const model::DegradedRow& degraded = std::get<model::DegradedRow>(row);
  // Read-only is how a ticket of a newer format is told from a broken one, whose row has the flag
  // off.
  EXPECT_TRUE(degraded.read_only);
  EXPECT_EQ(degraded.diagnostic.code, ErrorCode::kUnsupportedVersion);
  EXPECT_EQ(degraded.key, "TW-8");
  EXPECT_EQ(degraded.byte_length, text.size());
  EXPECT_EQ(degraded.content_hash, content_hash(text));
  // A single read knows nothing of earlier ones, so it cannot fill in a last known status.
  EXPECT_EQ(degraded.last_known_status, std::nullopt);
}

TEST_F(TicketFileTest, SearchTextJoinsKeyTitleLabelsAndDescription) {
  const std::string text = ticket_text("TW-1", "labels:\n  - Auth\n", "");
  std::string tabbed = text;
  // The 20 bytes replaced are exactly "title: Fix the login". The doubled backslash puts a
  // backslash and a "t" in the file, which the quoted YAML value turns into a real tab, so the
  // title holds both a run of spaces and a tab to collapse.
  tabbed.replace(tabbed.find("title: Fix the login"), 20, "title: \"Fix   the\\tLogin\"");
  Result<TicketFile> file = read_ticket_file_owned_by(ticket("TW-1", tabbed), "TW");
  ASSERT_THAT(file, IsOk());
  ASSERT_NE(file->parsed(), nullptr) << file->document.diagnostic();
  // The empty description must not leave a space at the end, and "Auth" is lower-cased like the
  // rest.
  EXPECT_EQ(file->search_text(), "tw-1 fix the login auth");

  // A file that did not parse is found by its key alone.
  Result<TicketFile> broken = read_ticket_file_owned_by(ticket("TW-9", "no front matter\n"), "TW");
  ASSERT_THAT(broken, IsOk());
  EXPECT_EQ(broken->search_text(), "tw-9");
}

TEST_F(TicketFileTest, SearchTextIsCutAtACharacterBoundary) {
  std::string description;
  // 3000 two-byte letters make 6000 bytes, well over the limit of 4096, so the text has to be cut
  // somewhere inside the description.
  for (int i = 0; i < 3000; ++i) description += "\xc3\xa9";
  const std::string text = ticket_text("TW-1", "", description + "\n");
  Result<TicketFile> file = read_ticket_file_owned_by(ticket("TW-1", text), "TW");
  ASSERT_THAT(file, IsOk());
  ASSERT_NE(file->parsed(), nullptr) << file->document.diagnostic();
  const std::string search = file->search_text();
  // "tw-1 fix the login " is 19 bytes, then two-byte letters: 4095 is the
  // last boundary at or below 4096.
  EXPECT_EQ(search.size(), 4095u);
  EXPECT_TRUE(support::is_valid_utf8(search));
  EXPECT_THAT(search, StartsWith("tw-1 fix the login \xc3\xa9"));
}

TEST(CollapseWhitespaceTest, SplitsAtUnicodeWhiteSpaceAndLowerCases) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Tab, vertical tab, form feed and line ends count as white space, but the control byte 1f does
  // not and stays in the text. The sigma at the end of a word lower-cases to its final form, which
  // needs a look at the letters around it and not a mapping letter by letter.
  const std::vector<Case> cases = {
      {"", ""},
      {" \t\n ", ""},
      {"  Fix   the\tLogin  ", "fix the login"},
      {"a\u00a0b\u2003c\u3000d\u0085e\u2028f", "a b c d e f"},   // no-break, em, ideographic, NEL, line separator
      {"a\u200bb", "a\u200bb"},                                  // zero width space is not white space
      {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2"},  // final sigma
      {"\u0130stanbul", "i\u0307stanbul"},                       // the root mapping, not Turkish
      {"\u00c9T\u00c9", "\u00e9t\u00e9"},
      {"caf\xff", "caf\xef\xbf\xbd"},  // not UTF-8: read lossily
      // All ASCII (read without decoding) and the same with one letter more
      // that is not: both readings agree.
      {"\vTW-1\f  Fix\r\nTHE_Login\x1f~ ", "tw-1 fix the_login\x1f~"},
      {"\vTW-1\f  Fix\r\nTHE_Login\x1f~ \u00c9", "tw-1 fix the_login\x1f~ \u00e9"},
  };
  for (const Case& c : cases) EXPECT_EQ(collapse_whitespace(c.in), c.out) << c.in;
}

TEST_F(TicketFileTest, ScanFindsOnlyTicketFilesDirectlyInATicketFolder) {
  // TW-1 and UX-2 are the two folders that should be listed; each entry made after them breaks one
  // condition. The listing does not look at the project key, so UX-2 stays in and is judged when
  // it is read.
  const fs::path one = ticket("TW-1", "x");
  const fs::path other = ticket("UX-2", "x");  // any folder name
  ticket("TW-3", "x");
  // A folder whose only file has another name holds no ticket.
  fs::rename(tickets() / "TW-3" / "ticket.md", tickets() / "TW-3" / "notes.md");
  write_file(tickets() / "ticket.md", "x");
  fs::create_directories(tickets() / "TW-4" / "sub");
  write_file(tickets() / "TW-4" / "sub" / "ticket.md", "x");
  fs::create_directories(tickets() / "TW-5");
  // The link's target is a valid ticket file, so being a link is the sole reason to leave it out.
  // TW-6 does the same with the folder; listing either would show TW-1 twice.
  fs::create_symlink(one, tickets() / "TW-5" / "ticket.md");
  fs::create_directory_symlink(tickets() / "TW-1", tickets() / "TW-6");
  fs::create_directories(tickets() / "TW-7" / "ticket.md");  // a folder of that name
  fs::create_directories(tickets() / "TW-8");
  // Opening a pipe for reading normally blocks until something writes to it, so the scan has to
  // tell it from a file without opening it.
  ASSERT_EQ(::mkfifo((tickets() / "TW-8" / "ticket.md").c_str(), 0644), 0);
  fs::create_directories(tickets() / "TW-9");
  // A read of /dev/zero has no end, which is why a link must be left out whatever it points to.
  fs::create_symlink("/dev/zero", tickets() / "TW-9" / "ticket.md");

  Result<std::vector<fs::path>> paths = scan_ticket_paths(root());
  ASSERT_THAT(paths, IsOk());
  EXPECT_EQ(*paths, (std::vector<fs::path>{one, other}));
  // One entry at a time, the same question gets the same answer.
  for (const auto& folder : fs::directory_iterator(tickets())) {
    const fs::path candidate = folder.path() / "ticket.md";
    const bool listed = std::find(paths->begin(), paths->end(), candidate) != paths->end();
    EXPECT_EQ(is_ticket_file_entry(candidate), listed) << candidate;
  }
  // The platform's one-listing walk and the walk through list_directory (the
  // one a wrapped file system gets) find the same files.
  FaultInjectingFileSystem wrapped;
  Result<std::vector<fs::path>> walked = scan_ticket_paths(wrapped, root());
  ASSERT_THAT(walked, IsOk());
  EXPECT_EQ(*walked, *paths);

  // Among enough folders that the platform's walk looks into them on
  // several threads, the odd entries above are still left out.
  std::vector<fs::path> many = {one, other};
  // A thousand more folders, TW-100 to TW-1099. Their numeric order is not the listing's order, as
  // TW-1000 sorts before TW-101, so the expectation has to be sorted before it is compared.
  for (int n = 100; n < 1100; ++n) many.push_back(ticket("TW-" + std::to_string(n), "x"));
  std::sort(many.begin(), many.end());
  Result<std::vector<fs::path>> spread = scan_ticket_paths(root());
  ASSERT_THAT(spread, IsOk());
  EXPECT_EQ(*spread, many);
  Result<std::vector<fs::path>> spread_walked = scan_ticket_paths(wrapped, root());
  ASSERT_THAT(spread_walked, IsOk());
  EXPECT_EQ(*spread_walked, many);
}

TEST_F(TicketFileTest, ScanSortsByPath) {
  // Byte order of the folder names, bytes above 0x7f after ASCII.
  for (const char* key : {"TW-\xc3\xa9", "TW-10", "TW-1a", "TW-1", "TW-2", "A", "tw-1", "TW-1-2"}) ticket(key, "x");
  std::vector<fs::path> expected;
  // Capitals sort before small letters, which puts "tw-1" last, and c3 sorts as a byte above ASCII
  // and not as a negative char, which puts "TW-é" after "TW-2".
  for (const char* key : {"A", "TW-1", "TW-1-2", "TW-10", "TW-1a", "TW-2", "TW-\xc3\xa9", "tw-1"}) {
    expected.push_back(tickets() / key / "ticket.md");
  }
  Result<std::vector<fs::path>> paths = scan_ticket_paths(root());
  ASSERT_THAT(paths, IsOk());
  EXPECT_EQ(*paths, expected);
  // Paths compare part by part, not as one string. As strings, "TW-1-2/..." would come before
  // "TW-1/...", because "-" is a lower byte than "/". A scan that sorts plain strings would fail
  // on that pair.
  std::vector<fs::path> sorted = expected;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, expected);
}

TEST_F(TicketFileTest, ScanSkipsTicketFoldersItCannotListButNotTheTicketsFolder) {
  for (const char* key : {"TW-1", "TW-2", "TW-3"}) ticket(key, "x");
  // The second ticket folder listed (in the folder's own order) cannot be
  // read: only its ticket is missing from the listing.
  FaultInjectingFileSystem faulty;
  // Call 1 lists the tickets folder and calls 2 and 3 list the first two ticket folders, so
  // failing the third loses one ticket of three. Which one depends on the disk's order, so the
  // test checks the count and not the names.
  faulty.fail_nth(FileOp::kListDirectory, 3, EACCES);
  Result<std::vector<fs::path>> paths = scan_ticket_paths(faulty, root());
  ASSERT_THAT(paths, IsOk());
  EXPECT_EQ(paths->size(), 2u);

  // A tickets folder that cannot be listed is not an empty project.
  FaultInjectingFileSystem closed;
  // Here the first call fails, the one for the tickets folder itself. Returning an empty list
  // would make an unreadable project look like one without tickets.
  closed.fail_nth(FileOp::kListDirectory, 1, EIO);
  Result<std::vector<fs::path>> none = scan_ticket_paths(closed, root());
  EXPECT_THAT(none, HasCode(ErrorCode::kIo));
  EXPECT_THAT(none, HasMessage("Listing ticket directories failed for tickets. Input/output error (os error 5)."));
  EXPECT_THAT(none, HasContext("path", tickets().string()));
}

TEST_F(TicketFileTest, ScanFollowsALinkedTicketsFolderAndRefusesAMissingOne) {
  Result<std::vector<fs::path>> missing = scan_ticket_paths(root());
  EXPECT_THAT(missing, HasCode(ErrorCode::kInvalidProject));
  EXPECT_THAT(missing, HasMessage("Project is missing .tarnwick/tickets"));
  EXPECT_THAT(missing, HasContext("path", tickets().string()));
  EXPECT_TRUE(missing.error().recoverable());

  TempDir elsewhere;
  fs::create_directories(elsewhere.path() / "TW-1");
  write_file(elsewhere.path() / "TW-1" / "ticket.md", "x");
  fs::create_directories(root() / ".tarnwick");
  // The tickets folder may itself be a link, unlike what lies below it. The listed paths keep the
  // project's own spelling and do not show the link's target.
  fs::create_directory_symlink(elsewhere.path(), tickets());
  Result<std::vector<fs::path>> linked = scan_ticket_paths(root());
  ASSERT_THAT(linked, IsOk());
  EXPECT_EQ(*linked, (std::vector<fs::path>{tickets() / "TW-1" / "ticket.md"}));

  // With a plain file as root the lookup fails for another reason than a missing folder, yet it is
  // still reported as an invalid project.
  write_file(root() / "plain", "x");
  EXPECT_THAT(scan_ticket_paths(root() / "plain"), HasCode(ErrorCode::kInvalidProject));
}

TEST_F(TicketFileTest, ResolveGivesTheCanonicalFileOfAKey) {
  const fs::path path = ticket("TW-1k", "x");
  // A linked ticket folder is accepted as long as its target stays within the tickets folder. The
  // result for TW-2 is then the path in TW-1k, so a caller can't take the key back from the folder
  // name of a resolved path.
  fs::create_directory_symlink(tickets() / "TW-1k", tickets() / "TW-2");  // inside: fine
  Result<fs::path> resolved = resolve_ticket_path(root() / "." / ".tarnwick" / "..", "TW-1k");
  ASSERT_THAT(resolved, IsOk());
  EXPECT_EQ(*resolved, fs::canonical(path));
  Result<fs::path> through_link = resolve_ticket_path(root(), "TW-2");
  ASSERT_THAT(through_link, IsOk());
  EXPECT_EQ(*through_link, fs::canonical(path));
}

TEST_F(TicketFileTest, ResolveRefusesKeysOutsideTheGrammarBeforeTouchingTheDisk) {
  // No project folder exists at all: the key is refused first.
  for (std::string key : std::vector<std::string>{"..", "../TW-1", "TW-1/../../x", "TW-1/", "tw-1", "TW-01", "TW-1K",
                                                  std::string("TW-1\0", 5), "", "/etc/passwd", "TW-1\\..", "UX-1 "}) {
    // Since "nowhere" does not exist, a key that reached the disk would give an io error about the
    // project folder. Getting permission_denied shows the grammar is checked first. The key with a
    // NUL is built with its length of 5, as a plain literal would lose that last byte.
    Result<fs::path> resolved = resolve_ticket_path(root() / "nowhere", key);
    EXPECT_THAT(resolved, HasCode(ErrorCode::kPermissionDenied)) << key;
    EXPECT_THAT(resolved, HasMessage("Ticket key is outside the allowed key grammar")) << key;
    EXPECT_THAT(resolved, HasContext("ticketKey", key)) << key;
  }
}

TEST_F(TicketFileTest, ResolveRefusesWhatLeadsOutOfTheTicketsFolder) {
  TempDir outside;
  fs::create_directories(outside.path() / "UX-1");
  write_file(outside.path() / "UX-1" / "ticket.md", "secret");
  fs::create_directories(tickets());
  // A ticket folder that is a link to another project's ticket.
  fs::create_directory_symlink(outside.path() / "UX-1", tickets() / "TW-1");
  // A ticket file that is a link out.
  fs::create_directories(tickets() / "TW-2");
  fs::create_symlink(outside.path() / "UX-1" / "ticket.md", tickets() / "TW-2" / "ticket.md");
  // A link that climbs back up into the project but out of the tickets folder.
  write_file(root() / ".tarnwick" / "ticket.md", "x");
  // The file it leads to is .tarnwick/ticket.md, which is still inside the project. The limit is
  // the tickets folder, not the project root, although the message speaks of the project.
  fs::create_directory_symlink(root() / ".tarnwick", tickets() / "TW-3");

  for (std::string key : {"TW-1", "TW-2", "TW-3"}) {
    Result<fs::path> resolved = resolve_ticket_path(root(), key);
    // The three targets are regular files, so it is their place and not their kind that gets them
    // refused.
    EXPECT_THAT(resolved, HasCode(ErrorCode::kPermissionDenied)) << key;
    EXPECT_THAT(resolved, HasMessage("Resolved ticket path escapes the selected project")) << key;
    EXPECT_THAT(resolved, HasContext("ticketKey", key)) << key;
    EXPECT_FALSE(resolved.error().recoverable());
  }
}

// What stands in place of a ticket's file, where no regular file is, is
// refused by its name, as the escape is (same code, not recoverable), and a
// link to it says it is a link, wherever it points.
TEST_F(TicketFileTest, ResolveNamesWhatStandsInPlaceOfTheFile) {
  TempDir outside;
  ASSERT_EQ(::mkfifo((outside.path() / "pipe").c_str(), 0644), 0);
  struct Case {
    std::string key;
    std::function<void(const fs::path&)> put;
    std::string message;
  };
  // The targets of TW-3 and TW-4 also lie outside the tickets folder, but the expected message
  // names the kind: what a thing is gets decided before where it is. The named pipes must be
  // recognised without being opened, or the test would hang.
  const Case cases[] = {
      {"TW-1", [](const fs::path& file) { fs::create_directory(file); }, "ticket.md of TW-1 is a folder, not a file"},
      {"TW-2", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); },
       "ticket.md of TW-2 is a named pipe, not a file"},
      {"TW-3", [](const fs::path& file) { fs::create_symlink("/dev/null", file); },
       "ticket.md of TW-3 is a link to a device, not a file"},
      {"TW-4", [&](const fs::path& file) { fs::create_symlink(outside.path() / "pipe", file); },
       "ticket.md of TW-4 is a link to a named pipe, not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    fs::create_directories(tickets() / c.key);
    c.put(tickets() / c.key / "ticket.md");
    Result<fs::path> resolved = resolve_ticket_path(root(), c.key);
    EXPECT_THAT(resolved, HasCode(ErrorCode::kPermissionDenied));
    EXPECT_THAT(resolved, HasMessage(c.message));
    EXPECT_THAT(resolved, HasContext("ticketKey", c.key));
    // EXPECT_THAT does not stop the test, so a resolve that wrongly succeeds gets this far, and it
    // has no error to ask.
    if (!resolved.ok()) {
      EXPECT_FALSE(resolved.error().recoverable());
    }
  }
}

TEST_F(TicketFileTest, ResolveNamesWhatCouldNotBeCanonicalized) {
  // The paths are made canonical in order, first the project, then its tickets folder, then the
  // ticket's file, and the message names the step that failed. Each part of this test lets one
  // more step succeed.
  Result<fs::path> no_root = resolve_ticket_path(root() / "gone", "TW-1");
  EXPECT_THAT(no_root, HasCode(ErrorCode::kIo));
  EXPECT_THAT(no_root.error().message(), StartsWith("Canonicalizing project folder failed for gone."));

  Result<fs::path> no_tickets = resolve_ticket_path(root(), "TW-1");
  EXPECT_THAT(no_tickets, HasCode(ErrorCode::kIo));
  EXPECT_THAT(no_tickets.error().message(), StartsWith("Canonicalizing tickets folder failed for tickets."));

  fs::create_directories(tickets());
  Result<fs::path> no_ticket = resolve_ticket_path(root(), "TW-1");
  EXPECT_THAT(no_ticket, HasCode(ErrorCode::kTicketNotFound));
  EXPECT_THAT(no_ticket, HasMessage("Ticket TW-1 is not available: No such file or directory (os error 2)"));
  EXPECT_THAT(no_ticket, HasContext("ticketKey", "TW-1"));
  EXPECT_TRUE(no_ticket.error().recoverable());

  // A file in the folder's place gives "Not a directory" and not "No such file", so the code is io
  // and not ticket_not_found, though the wording around it is the same.
  write_file(tickets() / "TW-2", "a file where a folder belongs");
  Result<fs::path> not_a_folder = resolve_ticket_path(root(), "TW-2");
  EXPECT_THAT(not_a_folder, HasCode(ErrorCode::kIo));
  EXPECT_THAT(not_a_folder, HasMessage("Ticket TW-2 is not available: Not a directory (os error 20)"));
}

// Between the path made canonical and the look at what it names, the ticket's
// folder may be renamed (a renumber, a project moved under a running agent):
// what is gone then is a missing ticket, worth a retry; only what leads out
// of the tickets folder, or is no file, is refused (not recoverable).
TEST_F(TicketFileTest, ResolveTakesAFileGoneMeanwhileForAMissingTicket) {
  ticket("TW-1", "x");
  fs::create_directories(tickets() / "TW-3" / "ticket.md");
  write_file(tickets() / "TW-4", "a file where the folder was");
  // check_resolved_ticket_file compares canonical paths, so this one must be canonical too; the
  // temporary folder may itself be reached through a link, as /tmp is on macOS.
  const fs::path canonical_tickets = fs::canonical(tickets());
  struct Case {
    fs::path file;  // as canonical made it, before the rename
    ErrorCode code;
    std::string message;
    bool recoverable;
  };
  // TW-2 was never created and so stands for a folder renamed away. Nothing exists at the last
  // path either, as TW-1 lies in the tickets folder and not beside it, yet the answer is the
  // escape: a path outside is refused for good, and not reported as a missing ticket worth a
  // retry.
  const Case cases[] = {
      {canonical_tickets / "TW-2" / "ticket.md", ErrorCode::kTicketNotFound,
       "Ticket TW-2 is not available: No such file or directory (os error 2)", true},
      {canonical_tickets / "TW-4" / "ticket.md", ErrorCode::kIo,
       "Ticket TW-4 is not available: Not a directory (os error 20)", true},
      {canonical_tickets / "TW-3" / "ticket.md", ErrorCode::kPermissionDenied,
       "ticket.md of TW-3 is a folder, not a file", false},
      {canonical_tickets.parent_path() / "TW-1" / "ticket.md", ErrorCode::kPermissionDenied,
       "Resolved ticket path escapes the selected project", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string key = c.file.parent_path().filename().string();
    Result<fs::path> checked = check_resolved_ticket_file(c.file, canonical_tickets, key);
    EXPECT_THAT(checked, HasCode(c.code));
    EXPECT_THAT(checked, HasMessage(c.message));
    EXPECT_THAT(checked, HasContext("ticketKey", key));
    if (!checked.ok()) {
      EXPECT_EQ(checked.error().recoverable(), c.recoverable);
    }
  }
  // The same call with the file in place succeeds, so the refusals above come from the paths and
  // not from the arguments' form.
  EXPECT_THAT(check_resolved_ticket_file(canonical_tickets / "TW-1" / "ticket.md", canonical_tickets, "TW-1"), IsOk());
}

TEST_F(TicketFileTest, ConflictErrorSaysWhoChangedTheFile) {
  struct Case {
    std::string name;
    std::string body;
    std::optional<std::string> type;
    std::optional<std::string> actor_name;
  };
  // The name falls back from the actor's name to its id, and is left out when there is neither.
  // With no activity, the whole group of conflicting fields is left out.
  const std::vector<Case> cases = {
      {"named agent", "## Activity\n\n" + event("evt_00000001", "update", "2026-07-05T00:00:00.000Z", kBuilder),
       "agent", "Builder"},
      {"agent known by id",
       "## Activity\n\n" + event("evt_00000001", "update", "2026-07-05T00:00:00.000Z", kNamelessAgent), "agent",
       "builder-2"},
      {"unknown actor", "## Activity\n\n" + event("evt_00000001", "update", "2026-07-05T00:00:00.000Z", kUnknown),
       "unknown", std::nullopt},
      {"no activity", "", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string text = ticket_text("TW-1", "", c.body);
    Result<TicketFile> file = read_ticket_file_owned_by(ticket("TW-1", text), "TW");
    ASSERT_THAT(file, IsOk()) << c.name;
    ASSERT_NE(file->parsed(), nullptr) << c.name << ": " << file->document.diagnostic();
    const AppError error = conflict_error(*file, "abc");
    EXPECT_EQ(error.code(), ErrorCode::kConflict) << c.name;
    EXPECT_EQ(error.message(), "TW-1 changed on disk. Your version was not written over it.");
    EXPECT_TRUE(error.recoverable());
    // These four entries are expected for any ticket that parses. actualUpdatedAt is copied from
    // the front matter, without milliseconds, while conflictingAt below is the event's own time
    // with them.
    error::Context expected = {{"ticketKey", "TW-1"},
                               {"expectedHash", "abc"},
                               {"actualHash", content_hash(text)},
                               {"actualUpdatedAt", "2026-07-05T00:00:00Z"}};
    if (c.type) {
      expected["conflictingAt"] = "2026-07-05T00:00:00.000Z";
      expected["conflictingActorType"] = *c.type;
    }
    if (c.actor_name) expected["conflictingActorName"] = *c.actor_name;
    // The whole map is compared, so a context key that should have been left out fails the test
    // just as a missing one does.
    EXPECT_EQ(error.context(), expected) << c.name;
  }

  // A file that does not parse has no updated_at or activity to quote, but the hashes still tell
  // the writer that the file changed.
  Result<TicketFile> broken = read_ticket_file_owned_by(ticket("TW-2", "no front matter\n"), "TW");
  ASSERT_THAT(broken, IsOk());
  EXPECT_EQ(conflict_error(*broken, "abc").context(),
            (error::Context{
                {"ticketKey", "TW-2"}, {"expectedHash", "abc"}, {"actualHash", content_hash("no front matter\n")}}));
}

TEST_F(TicketFileTest, TheIndexSeesAnUnreadableFileAndLosesOnlyAGoneOne) {
  const fs::path path = ticket("TW-1", ticket_text("TW-1"));
  struct Case {
    int errno_value;  // 0: no fault
    bool listed;
    std::optional<ErrorCode> code;  // of the diagnostic, for an unreadable file
  };
  // ENOENT and ENOTDIR both mean the file or its folder is gone, so the ticket drops out of the
  // index. EACCES and EIO say nothing of the kind: the ticket is still there and has to stay
  // visible.
  const std::vector<Case> cases = {
      {0, true, std::nullopt},        {ENOENT, false, std::nullopt},
      {ENOTDIR, false, std::nullopt}, {EACCES, true, ErrorCode::kPermissionDenied},
      {EIO, true, ErrorCode::kIo},
  };
  for (const Case& c : cases) {
    FaultInjectingFileSystem faulty;
    // The file on disk is valid in every round; the first read is made to fail with the chosen
    // error, so the differences between rounds come from the error alone.
    if (c.errno_value != 0) faulty.fail_nth(FileOp::kReadFile, 1, c.errno_value);
    Result<std::optional<TicketFile>> read = read_ticket_file_for_index(faulty, path, "TW");
    ASSERT_THAT(read, IsOk()) << c.errno_value;
    ASSERT_EQ(read->has_value(), c.listed) << c.errno_value;
    if (!c.listed) continue;
    const TicketFile& file = **read;
    EXPECT_EQ(file.key, "TW-1");
    EXPECT_EQ(file.relative_path, ".tarnwick/tickets/TW-1/ticket.md");
    if (!c.code) {
      EXPECT_NE(file.parsed(), nullptr);
      continue;
    }
    ASSERT_FALSE(file.document.ok());
    // Built the way the read builds its own error, so the diagnostic is held to the same message
    // without repeating the text here.
    const AppError read_error =
        AppError::io_reading("Reading ticket", path, std::error_code(c.errno_value, std::system_category()));
    EXPECT_EQ(file.document.diagnostic(), (Diagnostic{*c.code, read_error.message(), std::nullopt}));
    const model::TicketRow row = file.row();
    ASSERT_TRUE(std::holds_alternative<model::DegradedRow>(row));
    EXPECT_FALSE(std::get<model::DegradedRow>(row).read_only);
    // No bytes were read, so the length is 0 even though the file on disk is not empty.
    EXPECT_EQ(std::get<model::DegradedRow>(row).byte_length, 0u);
  }

  // The gone file really gone, not just a fault.
  fs::remove(path);
  Result<std::optional<TicketFile>> gone = read_ticket_file_for_index(system_file_system(), path, "TW");
  ASSERT_THAT(gone, IsOk());
  EXPECT_FALSE(gone->has_value());
}

}  // namespace
}  // namespace tarnwick::core::storage
