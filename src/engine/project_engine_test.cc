/*
 * Exercises the engine against a real project folder on disk and compares what it answers with the
 * ticket files, the index, the own-write record and the events that reached the sink. Most of
 * these tests create a ticket first and pass the content hash of its row on as the expected hash
 * of the next write, so each write has to name the text it replaces. Races and failures are forced
 * inside the write job, through the before_write hook or a file system that fails on request.
 * Creation runs through the same commit, so the tests that aim at an edit arm their trap only once
 * the ticket exists. Checks on the sink matter as much as checks on results: a write of the engine
 * itself stays silent, while a change it merely discovers is reported.
 */
#include "engine/project_engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/storage/atomic_write.h"
#include "core/storage/content_hash.h"
#include "core/storage/fault_injecting_file_system.h"
#include "core/storage/new_ticket.h"
#include "core/storage/project_paths.h"
#include "core/storage/project_store.h"
#include "core/ticket_store/prepare_edit.h"
#include "engine/engine_test_support.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::engine {
namespace {

namespace model = core::model;
namespace storage = core::storage;
namespace ticket = core::ticket;
using namespace std::chrono_literals;
using ::tarnwick::testing::HasCode;
using ::tarnwick::testing::HasContext;
using ::tarnwick::testing::HasMessage;
using ::tarnwick::testing::IsOk;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using namespace test_support;

// Adds nothing to EngineFixture and only gives the suite its name; the project folder, the
// recording sink and the helpers used below are inherited.
class ProjectEngineTest : public EngineFixture {};

// Opens the project through a symbolic link and expects the resolved path both in root() and in
// the entry the snapshot carries. Both tickets are written before the start, so their rows can
// only come from the initial load, which must not announce them as changes.
TEST_F(ProjectEngineTest, StartsIndexedFromItsCanonicalRootAndEmitsNothing) {
  write_outside_ticket("First");
  write_outside_ticket("Second");
  std::filesystem::create_directory_symlink(root_, dir_.path() / "link");
  model::ProjectReference via_link = entry();
  // Only the path differs from the registry's entry; the project id stays the same, so the folder
  // behind the link is still accepted as this project.
  via_link.root_path = (dir_.path() / "link").string();

  Result<std::shared_ptr<ProjectEngine>> engine = ProjectEngine::start_with_adapter(via_link, sink_.sink());
  ASSERT_THAT(engine, IsOk());
  const model::ProjectSnapshot snapshot = (*engine)->snapshot();
  EXPECT_EQ(snapshot.project.root_path, std::filesystem::canonical(root_).string());
  EXPECT_EQ((*engine)->root(), std::filesystem::canonical(root_));
  EXPECT_THAT(snapshot.tickets, SizeIs(2));
  // Zero means that no event has been numbered yet, so the initial load took no number either.
  EXPECT_EQ(snapshot.sequence, 0u);
  EXPECT_TRUE(snapshot.project.starred) << "the registry's fields come from the entry";
  // snapshot_text() writes straight from the index while to_json_text() works on a copied
  // snapshot. Comparing the two strings keeps the two writers from drifting apart when a field is
  // added to one of them.
  EXPECT_EQ((*engine)->snapshot_text(), model::to_json_text(snapshot)) << "the text is written from the same rows";
  EXPECT_THAT(sink_.envelopes(), IsEmpty());
}

// Covers two different points of failure: a root that does not exist fails while its path is
// resolved, and a root without its tickets folder fails later, as an invalid project. Neither may
// send an event, since no engine came into being.
TEST_F(ProjectEngineTest, StartRefusesAFolderItCannotOpen) {
  model::ProjectReference missing = entry();
  missing.root_path = (dir_.path() / "nowhere").string();
  Result<std::shared_ptr<ProjectEngine>> engine = ProjectEngine::start_with_adapter(missing, sink_.sink());
  EXPECT_THAT(engine, HasCode(ErrorCode::kIo));
  EXPECT_THAT(engine, HasContext("cause", "missing"));
  // The message carries only the last part of the path, "nowhere", and not the whole temporary
  // path.
  EXPECT_THAT(engine.error().message(), ::testing::StartsWith("Canonicalizing project folder failed for nowhere."));

  // The root itself remains, so this start gets past the path resolution that stopped the first
  // one.
  std::filesystem::remove_all(storage::tickets_folder_path(root_));
  engine = ProjectEngine::start_with_adapter(entry(), sink_.sink());
  EXPECT_THAT(engine, HasCode(ErrorCode::kInvalidProject));
  EXPECT_THAT(sink_.envelopes(), IsEmpty());
}

// Another folder put where the project was (the project moved away, a new
// one made under its name) is not the folder the engine read: its writes
// are refused as of a missing project and nothing goes into the newcomer.
// A rebuild that finds another project there (another id) leaves it so; one
// that finds this project again (a copy put back) reads it, and writes go
// there again.
TEST_F(ProjectEngineTest, OnlyARebuildFindingThisProjectAgainTakesUpAFolderPutInItsPlace) {
  // Gives the index one row before the folder is swapped, so that the refused rebuild further down
  // has something to lose.
  write_outside_ticket("Old");
  std::shared_ptr<ProjectEngine> engine = start();
  const std::filesystem::path moved = dir_.path() / "moved";
  // A rename keeps the folder's inode, so the identity the engine remembers goes along to the new
  // path, and the folder made next under the old name has a different one.
  std::filesystem::rename(root_, moved);
  ASSERT_THAT(storage::initialize_project(root_, "Newcomer", "NC", std::nullopt, "2026-01-01T00:00:00.000Z"), IsOk());
  const std::filesystem::path tickets = storage::tickets_folder_path(root_);
  const auto count = [](const std::filesystem::path& folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
    return n;
  };

  // The path exists and holds a valid project, so a mere existence test would let this write
  // through. It is the comparison of device and inode that refuses it.
  EXPECT_THAT(engine->create_ticket(storage::NewTicket{.title = "Where?"}), HasCode(ErrorCode::kProjectUnavailable));
  EXPECT_EQ(count(tickets), 0u);
  // The refusal both answers the caller and emits projectUnavailable, once for the one attempt.
  ASSERT_THAT(sink_.envelopes(), SizeIs(1));
  EXPECT_TRUE(std::holds_alternative<model::ProjectUnavailable>(sink_.envelopes()[0].event));

  // The rebuild must not record the newcomer as the known folder when it refuses it; otherwise the
  // next create_ticket would pass the folder check and write there.
  EXPECT_THAT(engine->rebuild(model::RebuildReason::kManual, false), HasCode(ErrorCode::kProjectUnavailable));
  EXPECT_THAT(engine->create_ticket(storage::NewTicket{.title = "Still not here"}),
              HasCode(ErrorCode::kProjectUnavailable));
  EXPECT_EQ(count(tickets), 0u);
  // Name, key and row are still those of the first project, which shows that the refused rebuild
  // replaced neither the entry nor the index.
  const model::ProjectSnapshot kept = engine->snapshot();
  EXPECT_EQ(kept.project.name, "Demo");
  EXPECT_EQ(kept.project.key, "TW");
  EXPECT_THAT(kept.tickets, SizeIs(1));

  // The newcomer has to go first, or the recursive copy would merge the old project into it.
  std::filesystem::remove_all(root_);
  // The copy is yet another folder with its own inode, as the moved original still exists. What
  // lets the rebuild accept it is the project id in the copied project file, and only then is the
  // new identity remembered.
  std::filesystem::copy(moved, root_, std::filesystem::copy_options::recursive);
  ASSERT_THAT(engine->rebuild(model::RebuildReason::kManual, false), IsOk());
  EXPECT_THAT(engine->create_ticket(storage::NewTicket{.title = "Here"}), IsOk());
  // The copied "Old" and the new "Here" make two folders under the project's path. The moved
  // original still has one, so the write did not follow the old folder.
  EXPECT_EQ(count(tickets), 2u);
  EXPECT_EQ(count(storage::tickets_folder_path(moved)), 1u);
}

// A folder that holds another project (this one moved away, another made
// in its place) is not opened as this one: its tickets would show under
// this project's name and its writes go into the newcomer.
TEST_F(ProjectEngineTest, StartRefusesAFolderThatHoldsAnotherProject) {
  const std::filesystem::path other = dir_.path() / "other";
  std::filesystem::create_directories(other);
  ASSERT_THAT(storage::initialize_project(other, "Newcomer", "NC", std::nullopt, "2026-01-01T00:00:00.000Z"), IsOk());
  // The entry keeps the id of the fixture's project while its path leads to the other one, and
  // this mismatch is what the start has to notice.
  model::ProjectReference moved = entry();
  moved.root_path = other.string();
  Result<std::shared_ptr<ProjectEngine>> engine = ProjectEngine::start_with_adapter(moved, sink_.sink());
  EXPECT_THAT(engine, HasCode(ErrorCode::kProjectUnavailable));
  EXPECT_THAT(engine, HasContext("path", std::filesystem::canonical(other).string()));
  EXPECT_THAT(sink_.envelopes(), IsEmpty());
}

// An engine must open a project whose project file does not read: the
// tickets are still listed, and the entry stays the registry's.
TEST_F(ProjectEngineTest, StartsWhenTheProjectFileDoesNotRead) {
  write_outside_ticket("Kept");
  model::ProjectReference reference = entry();
  // The bracket is never closed, so the text is not valid YAML and the project file cannot be
  // parsed.
  tarnwick::testing::write_file(storage::project_file_path(root_), "not: [yaml");
  Result<std::shared_ptr<ProjectEngine>> engine = ProjectEngine::start_with_adapter(reference, sink_.sink());
  ASSERT_THAT(engine, IsOk());
  EXPECT_THAT((*engine)->snapshot().tickets, SizeIs(1));
  // The name can only come from the entry here, since the project file yields nothing.
  EXPECT_EQ((*engine)->snapshot().project.name, "Demo");
}

// Follows one ticket through creation and an edit. The answer of each write must agree with the
// index generation and with the bytes on disk, because a caller uses the returned hash for its
// next edit without reading the ticket again.
TEST_F(ProjectEngineTest, WritesAnswerTheNewRowStampedNowAndEmitNothing) {
  auto engine = start();
  storage::NewTicket request;
  request.title = "Fix the login";
  Result<model::WriteResult> created = engine->create_ticket(request);
  ASSERT_THAT(created, IsOk());
  const std::string key = model::key_of(created->ticket);
  EXPECT_THAT(key, ::testing::StartsWith("TW-1"));
  EXPECT_EQ(indexed(created->ticket).updated_at, kFixedNow);
  // The answer carries the generation the index reached with this very write, so a caller can tell
  // whether a snapshot already includes it.
  EXPECT_EQ(created->generation, engine->snapshot().generation);

  Result<model::WriteResult> edited = engine->edit_ticket(key, retitle("Fix the login page"), hash_of(created->ticket));
  ASSERT_THAT(edited, IsOk());
  EXPECT_EQ(indexed(edited->ticket).title, "Fix the login page");
  EXPECT_GT(edited->generation, created->generation);
  ASSERT_THAT(edited->changes, SizeIs(1));
  EXPECT_EQ(edited->changes[0].field, "title");
  // Hashes the file as it is now, so the row describes the bytes that were really written and not
  // just the text that was prepared.
  EXPECT_EQ(hash_of(edited->ticket), storage::content_hash(read(ticket_path(key))));

  // Both writes wait to be recognised when the watcher reports them.
  EXPECT_THAT(engine->own_writes().hashes(ticket_path(key)),
              ElementsAre(hash_of(created->ticket), hash_of(edited->ticket)));
  // The caller learns of its own write from the result; a ticketChanged as well would deliver the
  // same row twice.
  EXPECT_THAT(sink_.envelopes(), IsEmpty());
}

TEST_F(ProjectEngineTest, PropertyChecksRefuseBeforeAnythingIsWritten) {
  auto engine = start();
  storage::NewTicket request;
  request.title = "Due soon";
  // The date has the right form but names a day that February does not have, so a check of the
  // pattern alone would accept it.
  request.properties.due = "2026-02-30";
  Result<model::WriteResult> created = engine->create_ticket(request);
  EXPECT_THAT(created, HasCode(ErrorCode::kParseFailed));
  // The folder must be wholly empty: a refusal that came after the new ticket's key was claimed
  // could leave an empty ticket folder behind.
  EXPECT_TRUE(std::filesystem::is_empty(storage::tickets_folder_path(root_)));
}

// Each step passes the hash returned by the step before it. Reusing the hash of the creation for
// the reference would be a conflict, because the attachment has already changed the ticket file.
TEST_F(ProjectEngineTest, AttachmentsAndReferencesGoThroughTheSameCommit) {
  auto engine = start();
  storage::NewTicket request;
  request.title = "With files";
  Result<model::WriteResult> created = engine->create_ticket(request);
  ASSERT_THAT(created, IsOk());
  const std::string key = model::key_of(created->ticket);
  const std::string png =
      tarnwick::testing::read_file(tarnwick::testing::source_path("tests/testdata/attachments2/pixel.png"));

  Result<model::AttachedFile> attached = engine->attach_bytes(key, png, "shot.png", hash_of(created->ticket));
  ASSERT_THAT(attached, IsOk());
  EXPECT_EQ(indexed(attached->written.ticket).attachment_count, 1u);
  EXPECT_EQ(attached->attachment.added_at, kFixedNow);

  tarnwick::testing::write_file(root_ / "notes.md", "# Notes\n");
  Result<model::WriteResult> referenced =
      engine->add_reference(key, root_ / "notes.md", hash_of(attached->written.ticket));
  ASSERT_THAT(referenced, IsOk());

  Result<model::TicketDetail> detail = engine->detail(key);
  ASSERT_THAT(detail, IsOk());
  // The detail has to show the text after the last of the three writes, the reference, and not the
  // one after the attachment.
  EXPECT_EQ(detail->content_hash, hash_of(referenced->ticket));
  EXPECT_THAT(engine->attachment_to_open(key, attached->attachment.file), IsOk());
  // Keys are matched exactly: a lower-case spelling is refused outright and is not folded to the
  // upper-case key.
  EXPECT_THAT(engine->detail("tw-1"), HasCode(ErrorCode::kPermissionDenied));
  EXPECT_THAT(sink_.envelopes(), IsEmpty());
}

// Someone else saved the ticket after the editor read it: the edit is
// refused with a conflict that says who, and their text is kept.
TEST_F(ProjectEngineTest, AnOutsideChangeSinceTheReadIsRefusedNamingWhoChangedIt) {
  auto engine = start();
  storage::NewTicket request;
  request.title = "Shared";
  Result<model::WriteResult> created = engine->create_ticket(request);
  ASSERT_THAT(created, IsOk());
  const std::string key = model::key_of(created->ticket);
  // Changes the file behind the engine's back, so the index may still hold the created text while
  // the file has moved on.
  comment_from_outside(key, "I took this one");
  const std::string theirs = read(ticket_path(key));

  // The hash is that of the text before the comment. It has to be compared with the file, since a
  // comparison with a stale index row would let the edit overwrite the comment.
  Result<model::WriteResult> edited = engine->edit_ticket(key, retitle("Mine"), hash_of(created->ticket));
  EXPECT_THAT(edited, HasCode(ErrorCode::kConflict));
  EXPECT_THAT(edited, HasContext("conflictingActorType", "agent"));
  EXPECT_THAT(edited, HasContext("conflictingActorName", "Claude"));
  EXPECT_THAT(edited, HasContext("ticketKey", key));
  // Compares the whole text, so that a partial merge or a new timestamp would also be caught.
  EXPECT_EQ(read(ticket_path(key)), theirs);
}

// The same, but the other program saves between the engine's preparation
// and its exchange: the exchange finds the other bytes, puts them back, and
// the engine reports the change it would otherwise have missed.
TEST_F(ProjectEngineTest, AnOutsideChangeAtTheExchangeIsKeptAndReported) {
  // Declared before the engine because the hook holds a reference to it; locals are destroyed in
  // reverse order, so the flag outlives the engine.
  std::atomic<bool> interfere{false};
  EngineAdapters adapters = fixed_clock();
  adapters.before_write = [&](const model::TicketWrite& write) {
    // The exchange makes the hook fire once per arming. During the creation the flag is still
    // false and nothing happens; the edit finds it true, resets it and lets the other program save
    // just before the write.
    if (interfere.exchange(false)) comment_from_outside(write.key, "Saved while you typed");
  };
  auto engine = start(std::move(adapters));
  storage::NewTicket request;
  request.title = "Shared";
  Result<model::WriteResult> created = engine->create_ticket(request);
  ASSERT_THAT(created, IsOk());
  const std::string key = model::key_of(created->ticket);

  interfere = true;
  Result<model::WriteResult> edited = engine->edit_ticket(key, retitle("Mine"), hash_of(created->ticket));
  EXPECT_THAT(edited, HasCode(ErrorCode::kConflict));
  EXPECT_THAT(edited, HasContext("path", ticket_path(key).string()));

  const std::string on_disk = storage::content_hash(read(ticket_path(key)));
  // The index now holds the outside text although the edit failed, because a failed commit reads
  // the file again.
  EXPECT_EQ(hash_of(*engine->index().row(key)), on_disk);
  EXPECT_THAT(engine->own_writes().hashes(ticket_path(key)), ElementsAre(hash_of(created->ticket)))
      << "only the failed write's own entry is forgotten";
  const auto envelopes = sink_.envelopes();
  ASSERT_THAT(envelopes, SizeIs(1));
  const auto& changed = std::get<model::TicketChanged>(envelopes[0].event);
  EXPECT_EQ(hash_of(changed.ticket), on_disk);
  // The index knew the ticket up to its creation, so the agent's comment is the activity that came
  // after, and the change is credited to the agent.
  ASSERT_TRUE(changed.attribution.has_value());
  EXPECT_EQ(changed.attribution->actor.type, ticket::ActorType::kAgent);
}

// A replacement that fails after its exchange (the displaced bytes cannot be
// read back, the folder cannot be flushed) leaves the new text in the file.
// The caller gets the error, and the index and the front end follow the
// file instead of the engine taking it for its own write.
TEST_F(ProjectEngineTest, AReplacementFailingAfterItsExchangeIsFollowedFromTheFile) {
  // One failure to inject: the nth call of the given operation fails.
  struct Case {
    const char* name;
    storage::FileOp op;
    int nth;
  };
  const std::vector<Case> cases = {
      {"displaced bytes unreadable", storage::FileOp::kReadFile, 2},  // the first is the look before the exchange
      {"folder flush fails", storage::FileOp::kSync, 2},              // the first flushes the temporary file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fs = std::make_shared<storage::FaultInjectingFileSystem>();
    EngineAdapters adapters = fixed_clock();
    adapters.file_system = fs;
    // Each case records into a sink of its own, so the single event expected below cannot be one
    // left over from the case before. It is declared before the engine and so outlives it.
    RecordingSink sink;
    auto engine = start_with_sink(sink.sink(), std::move(adapters));
    storage::NewTicket request;
    request.title = c.name;
    Result<model::WriteResult> created = engine->create_ticket(request);
    ASSERT_THAT(created, IsOk());
    const std::string key = model::key_of(created->ticket);

    // Armed only after the creation, whose own reads and flushes would otherwise use up the count
    // and make the wrong write fail.
    fs->fail_nth(c.op, c.nth, EIO);
    Result<model::WriteResult> edited = engine->edit_ticket(key, retitle("Half saved"), hash_of(created->ticket));
    EXPECT_THAT(edited, HasCode(ErrorCode::kIo));
    const std::string on_disk = read(ticket_path(key));
    // Guards the premise of the test: had the fault struck before the exchange, the old title
    // would still be in the file and the checks below would prove nothing about this case.
    ASSERT_NE(on_disk.find("Half saved"), std::string::npos) << "the exchange did not happen";

    EXPECT_EQ(hash_of(*engine->index().row(key)), storage::content_hash(on_disk));
    // The write put these bytes there, but its caller was told that it failed. If the record
    // stayed, the engine would take the new text for a write it had already answered for.
    EXPECT_FALSE(engine->own_writes().contains(ticket_path(key), storage::content_hash(on_disk)));
    const auto envelopes = sink.envelopes();
    ASSERT_THAT(envelopes, SizeIs(1));
    const auto& changed = std::get<model::TicketChanged>(envelopes[0].event);
    EXPECT_EQ(indexed(changed.ticket).title, "Half saved");
    // No notification went into it; it was there from the start of the write.
    EXPECT_EQ(changed.coalesced_events, 0u);
    // The time counts from the start of the commit and not from the moment the file is read again,
    // so some time has always passed.
    EXPECT_GT(changed.detected_in_ms, 0.0);
  }
}

// Two editors send their edits on the same read of one ticket and both
// reach the exchange together: one wins, the other gets conflict, and the
// file holds exactly the winner's text.
TEST_F(ProjectEngineTest, TwoWritersRacingOnOneTicketLeaveOneWinner) {
  // Expects two arrivals, one from each edit. Both write jobs wait inside the hook at the same
  // time, which works only because the pool has two workers; with a single one the second job
  // could not begin while the first waits.
  auto meeting = std::make_shared<Meeting>(2);
  // Stays false during the creation, which is a lone write and would have no partner to meet.
  std::atomic<bool> meet{false};
  EngineAdapters adapters = fixed_clock();
  adapters.before_write = [meeting, &meet](const model::TicketWrite&) {
    if (meet) meeting->arrive_and_wait();
  };
  auto engine = start(std::move(adapters));
  storage::NewTicket request;
  request.title = "Contested";
  Result<model::WriteResult> created = engine->create_ticket(request);
  ASSERT_THAT(created, IsOk());
  const std::string key = model::key_of(created->ticket);
  const std::string read_hash = hash_of(created->ticket);

  // From here on each write job stops just before its exchange, when both edits have been prepared
  // against the same hash and would both still look valid.
  meet = true;
  std::vector<std::future<Result<model::WriteResult>>> edits;
  for (const char* title : {"Alice's title", "Bob's title"}) {
    edits.push_back(
        std::async(std::launch::async, [&, title] { return engine->edit_ticket(key, retitle(title), read_hash); }));
  }
  std::vector<Result<model::WriteResult>> results;
  for (auto& edit : edits) results.push_back(edit.get());

  const auto winner = std::find_if(results.begin(), results.end(), [](const auto& r) { return r.ok(); });
  ASSERT_NE(winner, results.end());
  const auto loser = std::find_if(results.begin(), results.end(), [](const auto& r) { return !r.ok(); });
  ASSERT_NE(loser, results.end()) << "both edits were written over the same read";
  EXPECT_THAT(*loser, HasCode(ErrorCode::kConflict));

  const std::string on_disk = storage::content_hash(read(ticket_path(key)));
  EXPECT_EQ(hash_of((*winner)->ticket), on_disk)
      << "winner " << indexed((*winner)->ticket).title << ", loser " << loser->error().to_json().dump() << ", file "
      << read(ticket_path(key));
  EXPECT_EQ(hash_of(*engine->index().row(key)), on_disk);
  // The creation and the winner remain on record. The loser's entry was added before its write as
  // well and has to be gone, without taking the winner's with it.
  EXPECT_THAT(engine->own_writes().hashes(ticket_path(key)), ElementsAre(read_hash, on_disk));
  // The loser reads the file again after its failure and finds the winner's bytes. It only peeks
  // at the winner's record, so it emits nothing and leaves the record for the winner's own
  // notification.
  EXPECT_THAT(sink_.envelopes(), IsEmpty()) << "the winner is this engine's own write";
  std::vector<std::string> leftovers;
  for (const auto& file : std::filesystem::directory_iterator(ticket_path(key).parent_path())) {
    leftovers.push_back(file.path().filename().string());
  }
  // The loser's temporary file has to be cleared away too, so the ticket file is all that is left
  // in the folder.
  EXPECT_THAT(leftovers, ::testing::UnorderedElementsAre("ticket.md"));
}

// A job that throws answers its caller with internal, and the workers live
// on: more throws than workers, then an ordinary write.
TEST_F(ProjectEngineTest, AThrowingWriteJobAnswersInternalAndLeavesNoClaimedFolder) {
  // With two workers, three throws would finish off the pool if each cost it a thread, and the
  // last creation would find no worker to run on.
  std::atomic<int> throws_left{3};
  EngineAdapters adapters = fixed_clock();
  adapters.before_write = [&](const model::TicketWrite&) {
    // The old value is tested: the first three jobs see 3, 2 and 1 and throw, the fourth sees 0
    // and writes.
    if (throws_left-- > 0) throw std::runtime_error("simulated crash");
  };
  auto engine = start(std::move(adapters));
  storage::NewTicket request;
  request.title = "Unlucky";
  for (int round = 0; round < 3; ++round) {
    Result<model::WriteResult> created = engine->create_ticket(request);
    EXPECT_THAT(created, HasCode(ErrorCode::kInternal));
    EXPECT_THAT(created, HasMessage("A blocking job failed: simulated crash"));
    ASSERT_FALSE(created.ok());
    // The key differs from what the caller passed in, which was only a title, so the error is
    // where the caller learns which ticket failed.
    EXPECT_EQ(created.error().context().count("ticketKey"), 1u);
    // The key is claimed by making its folder before the job runs, so the failed commit has to
    // remove that folder again. Checked after each round, so leftovers cannot pile up unnoticed.
    EXPECT_TRUE(std::filesystem::is_empty(storage::tickets_folder_path(root_))) << "round " << round;
  }
  // Not only the hashes are dropped but the paths as well, so failed creations do not make the
  // record grow.
  EXPECT_EQ(engine->own_writes().path_count(), 0u);
  Result<model::WriteResult> created = engine->create_ticket(request);
  ASSERT_THAT(created, IsOk());
}

// A failed write names the ticket and the file, unless the store's error
// already names them itself.
TEST_F(ProjectEngineTest, AFailedCommitAddsTicketKeyAndPathOnlyWhereAbsent) {
  auto engine = start();
  storage::NewTicket request;
  request.title = "Target";
  Result<model::WriteResult> created = engine->create_ticket(request);
  ASSERT_THAT(created, IsOk());
  const std::string key = model::key_of(created->ticket);
  // A path in a ticket folder that was never made, so the write fails for want of its parent
  // folder.
  const std::filesystem::path gone = storage::tickets_folder_path(engine->root()) / "TW-77" / "ticket.md";

  struct Case {
    const char* name;
    model::TicketWrite write;
    bool discard;
    ErrorCode code;
    std::string ticket_key;
    std::string path;
  };
  // In the first case the write calls itself TW-99 while its file lies in the created ticket's
  // folder. The store's conflict names the folder's key, and that one has to survive: an engine
  // that overwrote the context would report TW-99. In the second case the store names nothing, so
  // the engine fills in both values.
  const std::vector<Case> cases = {
      // The replacement's own conflict names the folder's key and the file.
      {"stale hash at the exchange",
       {"TW-99", ticket_path(key), "other text\n", {}, std::string(64, '0')},
       false,
       ErrorCode::kConflict,
       key,
       ticket_path(key).string()},
      // A new ticket whose folder is missing: the io error names neither.
      {"new ticket without its folder",
       {"TW-77", gone, "text\n", {}, std::nullopt},
       true,
       ErrorCode::kIo,
       "TW-77",
       gone.string()},
  };
  for (const Case& c : cases) {
    Result<model::WriteResult> committed = engine->commit(c.write, c.discard);
    EXPECT_THAT(committed, HasCode(c.code)) << c.name;
    EXPECT_THAT(committed, HasContext("ticketKey", c.ticket_key)) << c.name;
    EXPECT_THAT(committed, HasContext("path", c.path)) << c.name;
  }
  EXPECT_THAT(engine->own_writes().hashes(ticket_path(key)), ElementsAre(hash_of(created->ticket)));
  // Both failures lead to another look at the file, and neither finds news: one file still has the
  // text the index holds, the other does not exist and never had a row.
  EXPECT_THAT(sink_.envelopes(), IsEmpty()) << "the file did not change";
}

// Four threads emit 50 events each at the same time, so two emitters that took the same number, or
// one that skipped a number, would show up in the final count.
TEST_F(ProjectEngineTest, EventsAreNumberedFromOneWithoutGapsAcrossThreads) {
  auto engine = start();
  EXPECT_EQ(engine->snapshot().sequence, 0u);
  constexpr int kThreads = 4;
  constexpr int kEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) engine->emit(model::TicketRemoved{"TW-9"});
    });
  }
  for (auto& thread : threads) thread.join();

  std::vector<uint64_t> numbers;
  for (const auto& envelope : sink_.envelopes()) {
    numbers.push_back(envelope.sequence);
    EXPECT_EQ(envelope.project_id, engine->project().id);
    EXPECT_EQ(envelope.emitted_at, kFixedNow);
    EXPECT_EQ(envelope.contract_version, 1);
  }
  // Arrival order is not promised, so the numbers are put in order first and only the set is
  // checked.
  std::sort(numbers.begin(), numbers.end());
  ASSERT_THAT(numbers, SizeIs(kThreads * kEach));
  // With 200 sorted numbers, each equal to its position plus one, the set is exactly 1 to 200: a
  // duplicate or a gap would shift all that follow it.
  for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], i + 1);
  EXPECT_EQ(engine->snapshot().sequence, uint64_t{kThreads * kEach});

  // A new engine for the project counts again from 1.
  engine.reset();
  auto again = start();
  again->emit(model::TicketRemoved{"TW-9"});
  // The sink is shared by both engines, so the last envelope is the one from the new engine; its
  // number is 1 and not 201.
  EXPECT_EQ(sink_.envelopes().back().sequence, 1u);
}

// The sink is foreign code that runs on the emitter's thread, so an exception from it would
// otherwise end up in whatever operation happened to emit.
TEST_F(ProjectEngineTest, ASinkThatThrowsDoesNotReachTheEmitter) {
  Result<std::shared_ptr<ProjectEngine>> engine = ProjectEngine::start_with_adapter(
      entry(), [](const model::StreamEnvelope&) { throw std::runtime_error("web view gone"); });
  ASSERT_THAT(engine, IsOk());
  (*engine)->emit(model::TicketRemoved{"TW-1"});
  // The number was taken before the sink ran, so the event counts as emitted even though its
  // receiver failed.
  EXPECT_EQ((*engine)->sequence(), 1u);
}

// The folder is still in place here, which shows that report_unavailable() does not look at it:
// the decision lies with the caller, and check_folder() is the operation that tests first.
TEST_F(ProjectEngineTest, ReportingUnavailableEmitsAndAnswersTheError) {
  auto engine = start();
  AppError error = engine->report_unavailable();
  EXPECT_THAT(error, HasCode(ErrorCode::kProjectUnavailable));
  EXPECT_THAT(error, HasMessage("The selected project folder is no longer available"));
  EXPECT_THAT(error, HasContext("path", engine->root().string()));
  EXPECT_TRUE(error.recoverable());
  ASSERT_THAT(sink_.envelopes(), SizeIs(1));
  // The event names the same canonical root as the error, so the receiver of either one can tell
  // which folder is meant.
  EXPECT_EQ(std::get<model::ProjectUnavailable>(sink_.envelopes()[0].event).root_path, engine->root().string());
}

}  // namespace
}  // namespace tarnwick::engine
