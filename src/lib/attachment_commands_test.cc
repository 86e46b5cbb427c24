/*
 * Drives the attachment commands through invoke() against a workspace that holds one project and
 * one ticket, with the file dialogs replaced by a scripted service. A test queues a dialog answer,
 * calls a dialog command to turn it into a token, then spends that token in a second command.
 * Replies of asynchronous commands are waited for in their box; those of main-thread commands go
 * straight through resolved() and rejected(). Writes are guarded by the ticket's content hash, so
 * a hash read before a successful write no longer serves after it.
 */
#include "lib/attachment_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/model/ticket_row.h"
#include "core/storage/new_ticket.h"
#include "lib/lib_test_support.h"
#include "shell/dialogs.h"
#include "testing/temp_dir.h"

namespace tarnwick::lib {
namespace {

namespace fs = std::filesystem;
using support::Json;
using ::tarnwick::testing::read_file;
using ::tarnwick::testing::write_file;
using test_support::invoke;
using test_support::make_request;
using test_support::Reply;

// Sixteen bytes with NULs among them, plus the literal's terminator. Code that uses it passes
// sizeof(kPng) - 1 as the length, because a conversion from a plain char pointer would stop at the
// first NUL, after eight bytes.
constexpr char kPng[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";

// Answers each dialog with the next scripted list (nothing once they run
// out) and records what it was asked. While `hold` is set, a dialog stays
// open until release().
class ScriptedDialogs final : public shell::DialogService {
 public:
  // The request is recorded and counted before the wait, so wait_open() can see a dialog that is
  // still held. Its answer is taken only after the wait: with two dialogs held, whichever wakes
  // first gets the front of the script.
  std::vector<shell::DialogEntry> open(const shell::DialogRequest& request) override {
    std::unique_lock lock(mutex_);
    requests.push_back(request);
    ++open_;
    changed_.notify_all();
    // Waiting gives up mutex_, which lets a second dialog enter while the first is held. With
    // `hold` false the predicate is true at once and nothing blocks.
    changed_.wait(lock, [&] { return !hold; });
    --open_;
    if (answers.empty()) return {};
    std::vector<shell::DialogEntry> next = std::move(answers.front());
    answers.pop_front();
    return next;
  }
  // `hold` changes under the lock so that a dialog between its test of the predicate and its sleep
  // cannot miss the wake-up. It stays false afterwards, so later dialogs do not block and calling
  // this twice does no harm.
  void release() {
    {
      std::lock_guard lock(mutex_);
      hold = false;
    }
    changed_.notify_all();
  }
  // Counts the dialogs open at this moment, not those opened so far, so it is of use only while
  // `hold` is set. Gives false after ten seconds instead of hanging the test.
  bool wait_open(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return open_ >= count; });
  }

  // The tests reach these three members without the lock: `answers` and `hold` are set before a
  // dialog command is invoked, and `requests` is read after its reply has come. Touching them
  // while a dialog is running would be a data race.
  std::deque<std::vector<shell::DialogEntry>> answers;
  std::vector<shell::DialogRequest> requests;
  bool hold = false;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int open_ = 0;
};

shell::DialogEntry local(const fs::path& path) { return {path, "file://" + path.string()}; }

class AttachmentCommandsTest : public test_support::WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    // The application keeps a plain pointer to a fixture member, so no task may still use it when
    // the fixture goes; TearDown sees to that.
    app_.dialog_service = &dialogs_;
    id_ = create_project("Alpha");
    auto engine = state_->engine(id_);
    ASSERT_TRUE(engine.ok());
    auto created = (*engine)->create_ticket(core::storage::NewTicket{.title = "First"});
    ASSERT_TRUE(created.ok());
    key_ = core::model::key_of(created->ticket);
    // Resolved through links, because paths built from this one are later compared with those
    // handed to the system.
    ticket_file_ = fs::canonical(temp_ / "Alpha") / ".tarnwick" / "tickets" / key_ / "ticket.md";
  }
  // Release has to come first: a test that set `hold`, or stopped early at a failed assertion, may
  // leave a task waiting in open(), and the join would then never return. The base class tears
  // down last, once no task can use its state.
  void TearDown() override {
    dialogs_.release();
    app_.threads().join();  // no task is left inside the dialogs
    WorkspaceTest::TearDown();
  }

  // Asks the engine anew at each call, so the result suits the next write even when an earlier one
  // in the same test changed the ticket.
  std::string hash() {
    auto engine = state_->engine(id_);
    return (*engine)->detail(key_)->content_hash;
  }
  // Returned by value, since the detail it is read from is a temporary that ends with the
  // statement.
  core::ticket::Ticket ticket() {
    auto engine = state_->engine(id_);
    return *(*engine)->detail(key_)->ticket;
  }
  // The answer of an asynchronous call, once it came.
  Reply wait(const test_support::Call& call) { return call.box->wait(); }
  // Uses EXPECT because ASSERT needs a function returning void. A body that is not JSON becomes a
  // null value, so the caller's own comparison fails as well.
  Json resolved_later(const test_support::Call& call) {
    const Reply reply = wait(call);
    EXPECT_EQ(reply.kind, Reply::kResolved) << reply.body;
    return support::parse_json(reply.body).value_or(Json());
  }
  // Expects the JSON form of a rejection; a reply rejected in another form fails here even if its
  // text would parse.
  Json rejected_later(const test_support::Call& call) {
    const Reply reply = wait(call);
    EXPECT_EQ(reply.kind, Reply::kRejectedJson) << reply.body;
    return support::parse_json(reply.body).value_or(Json());
  }
  // The values are spliced in without escaping, so they must hold no quote or backslash. The ids,
  // tokens and hashes used here meet that.
  std::string chosen_args(const std::string& project, const std::string& token, const std::string& expected) {
    return R"({"projectId":")" + project + R"(","ticketKey":")" + key_ + R"(","token":")" + token +
           R"(","expectedHash":")" + expected + R"("})";
  }
  std::string ticket_key_args() { return R"({"ticketKey":")" + key_ + "\"}"; }
  std::string file_args(const std::string& file) {
    return R"({"projectId":")" + id_ + R"(","ticketKey":")" + key_ + R"(","file":")" + file + R"("})";
  }
  // The body is the file's bytes alone; project, ticket, name and expected hash travel as headers.
  // That is why the request is marked as raw bytes.
  test_support::Call attach_bytes(std::vector<std::pair<std::string, std::string>> headers,
                                  std::string bytes = std::string(kPng, sizeof(kPng) - 1)) {
    shell::Request request = make_request("attach_bytes", std::move(bytes), /*raw_bytes=*/true);
    request.headers = std::move(headers);
    return invoke(app_, std::move(request));
  }
  // A token for `path`, as the attach dialog would answer it.
  std::string choose(const fs::path& path) {
    // Queued at the back but answered from the front, so the script must be empty at this point;
    // otherwise the token would stand for an earlier test step's file.
    dialogs_.answers.push_back({local(path)});
    const Json chosen = resolved_later(invoke(app_, "choose_files_to_attach", ticket_key_args()));
    return chosen.at(0).at("token");
  }

  // Destroyed before the base class's app_, which still points at it. The join in TearDown makes
  // that order harmless.
  ScriptedDialogs dialogs_;
  std::string id_;
  std::string key_;  // minted by the engine
  fs::path ticket_file_;
};

TEST_F(AttachmentCommandsTest, TheAttachDialogAnswersEachLocalFileInOrderUnderItsOwnToken) {
  const fs::path picked = temp_ / "picked";
  fs::create_directories(picked);
  write_file(picked / "a.png", "1234");
  // The byte 0xff cannot occur in UTF-8, so the name shown falls back to "file" while the path
  // held under the token keeps the byte.
  write_file(picked / "b\xff.png", "123");
  fs::create_symlink(picked / "a.png", picked / "link.png");
  // Five entries give four answers: the remote one is skipped without leaving a gap. gone.png was
  // never written and so has size 0, and link.png reports the 4 bytes of its target, not the size
  // of the link.
  dialogs_.answers.push_back({local(picked / "a.png"),
                              {"", "sftp://host/remote.png"},
                              local(picked / "b\xff.png"),
                              local(picked / "gone.png"),
                              local(picked / "link.png")});

  const test_support::Call call = invoke(app_, "choose_files_to_attach", ticket_key_args());
  const Reply reply = wait(call);
  ASSERT_EQ(reply.kind, Reply::kResolved) << reply.body;
  // Looks at the raw text, since the order of the keys need not survive parsing.
  EXPECT_THAT(reply.body, ::testing::StartsWith(R"([{"token":")"));
  EXPECT_EQ(reply.body.find(picked.string()), std::string::npos) << "no path reaches the page";
  const Json chosen = Json::parse(reply.body);
  // An ASSERT, because the loop below indexes `expected` and `paths` by the same position.
  ASSERT_EQ(chosen.size(), 4u);
  const std::vector<std::pair<std::string, uint64_t>> expected = {
      {"a.png", 4}, {"file", 3}, {"gone.png", 0}, {"link.png", 4}};
  const std::vector<fs::path> paths = {picked / "a.png", picked / "b\xff.png", picked / "gone.png",
                                       picked / "link.png"};
  // The version 4 UUID layout: the third group starts with 4 and the fourth with 8, 9, a or b.
  const std::regex v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> tokens;
  for (size_t i = 0; i < chosen.size(); ++i) {
    EXPECT_EQ(chosen[i]["name"], expected[i].first);
    EXPECT_EQ(chosen[i]["size"], expected[i].second);
    const std::string token = chosen[i]["token"];
    EXPECT_TRUE(std::regex_match(token, v4)) << token;
    tokens.insert(token);
    // Taking the token proves that it leads to the full path of its own entry, in the dialog's
    // order.
    EXPECT_EQ(state_->take_chosen_file(token), paths[i]);
  }
  EXPECT_EQ(tokens.size(), 4u);
  ASSERT_EQ(dialogs_.requests.size(), 1u);
  EXPECT_EQ(dialogs_.requests[0].title, "Attach to " + key_);
  EXPECT_TRUE(dialogs_.requests[0].multiple);
  EXPECT_FALSE(dialogs_.requests[0].folders);
}

TEST_F(AttachmentCommandsTest, TheReferenceDialogAnswersAtMostOneFileAndNothingWhenCancelled) {
  write_file(temp_ / "one.md", "1");
  write_file(temp_ / "two.md", "2");
  // The service returns more than it was asked for. The remote entry is skipped before the limit
  // of one applies, so one.md is the answer; limiting first would have left nothing.
  dialogs_.answers.push_back({{"", "sftp://host/x.md"}, local(temp_ / "one.md"), local(temp_ / "two.md")});
  const Json chosen = resolved_later(invoke(app_, "choose_reference", ticket_key_args()));
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0]["name"], "one.md");
  EXPECT_EQ(dialogs_.requests.at(0).title, "Add a reference to " + key_);
  EXPECT_FALSE(dialogs_.requests.at(0).multiple);

  // The script has run out, which stands for a cancelled dialog. Both commands resolve with an
  // empty array rather than null or a rejection.
  EXPECT_EQ(resolved_later(invoke(app_, "choose_reference", ticket_key_args())), Json::array());
  EXPECT_EQ(resolved_later(invoke(app_, "choose_files_to_attach", ticket_key_args())), Json::array());
}

TEST_F(AttachmentCommandsTest, AChosenFileIsAttachedOnceAndItsTokenIsSpentEvenWhenTheProjectIsUnknown) {
  write_file(temp_ / "a.png", std::string(kPng, sizeof(kPng) - 1));
  const std::string token = choose(temp_ / "a.png");
  const Json attached = resolved_later(invoke(app_, "attach_chosen", chosen_args(id_, token, hash())));
  EXPECT_EQ(attached["attachment"]["name"], "a.png");
  EXPECT_EQ(attached["attachment"]["file"], "attachments/a.png");
  EXPECT_TRUE(attached["written"]["ticket"].is_object());

  // Read after the successful attach, so the comparison below would show a second write.
  const std::string after = read_file(ticket_file_);
  // The hash is fresh here, which leaves the spent token as the one reason to refuse.
  const Json spent = rejected_later(invoke(app_, "attach_chosen", chosen_args(id_, token, hash())));
  EXPECT_EQ(spent, (Json{{"code", "not_found"},
                         {"message", "That file is no longer chosen. Choose it again."},
                         {"recoverable", true}}));
  EXPECT_EQ(read_file(ticket_file_), after);

  // The token is taken before the project is looked up. The call fails on "ghost", and the token
  // is gone all the same, so the file has to be chosen again.
  const std::string other = choose(temp_ / "a.png");
  EXPECT_EQ(rejected_later(invoke(app_, "attach_chosen", chosen_args("ghost", other, hash())))["code"],
            "invalid_project");
  EXPECT_EQ(state_->take_chosen_file(other), std::nullopt);

  // A reference from a chosen file, the same way; its token too is good once.
  write_file(temp_ / "Alpha" / "notes.md", "# Notes\n");
  // The token comes from the attach dialog yet is spent on a reference: tokens are not bound to
  // the kind of dialog that issued them.
  const std::string reference = choose(temp_ / "Alpha" / "notes.md");
  const Json written = resolved(invoke(app_, "add_chosen_reference", chosen_args(id_, reference, hash())));
  EXPECT_TRUE(written["ticket"].is_object());
  ASSERT_EQ(ticket().references.size(), 1u);
  EXPECT_EQ(rejected(invoke(app_, "add_chosen_reference", chosen_args(id_, reference, hash())))["code"], "not_found");
  const std::string stale = choose(temp_ / "Alpha" / "notes.md");
  // The token is good but "0000" is not the ticket's hash, so this gets past the token check and
  // is refused as a conflict, with no reference added.
  EXPECT_EQ(rejected(invoke(app_, "add_chosen_reference", chosen_args(id_, stale, "0000")))["code"], "conflict");
  EXPECT_EQ(ticket().references.size(), 1u);
}

TEST_F(AttachmentCommandsTest, AttachBytesReadsTheProjectFirstThenTheOtherHeadersOrRefusesTheOneItCannotRead) {
  // Taken once for the whole test. The refused cases leave the ticket as it was, so the same hash
  // still fits the successful attach at the end.
  const std::string good_hash = hash();
  const std::vector<std::pair<std::string, std::string>> good = {
      {"x-project-id", id_}, {"x-ticket-key", key_}, {"x-file-name", "shot%20one.png"}, {"x-expected-hash", good_hash}};
  auto without = [&](const std::string& name) {
    auto headers = good;
    std::erase_if(headers, [&](const auto& header) { return header.first == name; });
    return headers;
  };
  // Replaces the value in place and keeps the header order. A name that `good` lacks would change
  // nothing.
  auto with = [&](const std::string& name, const std::string& value) {
    auto headers = good;
    for (auto& header : headers) {
      if (header.first == name) header.second = value;
    }
    return headers;
  };
  struct Case {
    std::string what;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string code;
    std::string message;  // empty: not looked at
  };
  const std::string unreadable = "An attach request arrived without a readable ";
  // The raw bytes C3 A9 are valid UTF-8 but not visible ASCII, so they are refused before
  // decoding. "%C3.png" passes that check and fails afterwards, since C3 must be followed by a
  // continuation byte and "." is none. An empty hash is readable, reaches the engine and fails
  // there as a conflict. The last case sends the project alone: its answer is about the project
  // and not the missing ticket key, which shows that the project is looked up before the other
  // headers are read.
  const std::vector<Case> cases = {
      {"no file name", without("x-file-name"), "internal", unreadable + "x-file-name"},
      {"no project", without("x-project-id"), "internal", unreadable + "x-project-id"},
      {"a byte above 126 that decodes", with("x-ticket-key", key_ + "\xc3\xa9"), "internal",
       unreadable + "x-ticket-key"},
      {"a line feed", with("x-file-name", "a\n.png"), "internal", unreadable + "x-file-name"},
      {"no two digits after %", with("x-file-name", "%ZZ.png"), "internal", unreadable + "x-file-name"},
      {"a lone lead byte", with("x-file-name", "%C3.png"), "internal", unreadable + "x-file-name"},
      {"an empty hash is passed on", with("x-expected-hash", ""), "conflict", ""},
      {"an unregistered project alone", {{"x-project-id", "ghost"}}, "invalid_project", "Unknown project id: ghost"},
  };
  const std::string before = read_file(ticket_file_);
  for (const Case& c : cases) {
    const Json error = rejected_later(attach_bytes(c.headers));
    EXPECT_EQ(error["code"], c.code) << c.what;
    if (!c.message.empty()) {
      EXPECT_EQ(error["message"], c.message) << c.what;
    }
    if (c.code == "internal") {
      EXPECT_EQ(error["recoverable"], false) << c.what;
    }
    // Checked inside the loop so that a stray write is reported against the case that caused it.
    EXPECT_EQ(read_file(ticket_file_), before) << c.what;
  }

  // All four headers are good and the body is ordinary JSON, so the form of the body is the only
  // reason to refuse.
  shell::Request json = make_request("attach_bytes", R"({"projectId":")" + id_ + "\"}");
  json.headers = good;
  EXPECT_EQ(rejected_later(invoke(app_, std::move(json))),
            (Json{{"code", "internal"},
                  {"message", "An attach request arrived without the file's bytes"},
                  {"recoverable", false}}));
  EXPECT_EQ(read_file(ticket_file_), before);

  // "%20" in the header arrives as a space in the stored name.
  const Json attached = resolved_later(attach_bytes(good));
  EXPECT_EQ(attached["attachment"]["name"], "shot one.png");
  EXPECT_EQ(attached["attachment"]["mediaType"], "image/png");
  EXPECT_NE(hash(), good_hash);
}

TEST_F(AttachmentCommandsTest, HandOffsNameTheFileAloneWhenTheSystemRefuses) {
  const Json attached = resolved_later(attach_bytes(
      {{"x-project-id", id_}, {"x-ticket-key", key_}, {"x-file-name", "a.png"}, {"x-expected-hash", hash()}}));
  const std::string file = attached["attachment"]["file"];
  ASSERT_EQ(file, "attachments/a.png");
  const fs::path stored = ticket_file_.parent_path() / "attachments" / "a.png";
  write_file(temp_ / "Alpha" / "notes.md", "# Notes\n");
  // C++ leaves open whether choose() or hash() is evaluated first. Either order works, because
  // choosing a file parks a path and does not touch the ticket.
  ASSERT_TRUE(
      resolved(invoke(app_, "add_chosen_reference", chosen_args(id_, choose(temp_ / "Alpha" / "notes.md"), hash())))
          .is_object());
  // The reference's id is read back from the ticket, as the test has no say in it.
  const std::string reference = R"({"projectId":")" + id_ + R"(","ticketKey":")" + key_ + R"(","referenceId":")" +
                                ticket().references.at(0).id + R"("})";
  const fs::path notes = fs::canonical(temp_ / "Alpha" / "notes.md");

  EXPECT_TRUE(resolved(invoke(app_, "open_attachment", file_args(file))).is_null());
  EXPECT_TRUE(resolved(invoke(app_, "reveal_attachment", file_args(file))).is_null());
  EXPECT_TRUE(resolved(invoke(app_, "open_reference", reference)).is_null());
  EXPECT_TRUE(resolved(invoke(app_, "reveal_reference", reference)).is_null());
  // Attachments and references share one list, in the order of the calls.
  EXPECT_EQ(handoff_.opened(), (std::vector<fs::path>{stored, notes}));
  ASSERT_EQ(handoff_.revealed().size(), 2u);
  EXPECT_EQ(handoff_.revealed()[0], stored);

  handoff_.set_accept(false);
  // The messages give the file's bare name, and the full path stays in the context. An
  // attachment's context also names the ticket; a reference's holds the path alone.
  const Json path_and_key = {{"path", stored.string()}, {"ticketKey", key_}};
  EXPECT_EQ(rejected(invoke(app_, "open_attachment", file_args(file))),
            (Json{{"code", "io"},
                  {"context", path_and_key},
                  {"message", "macOS would not open a.png. Show it in Finder and open it from there."},
                  {"recoverable", true}}));
  EXPECT_EQ(
      rejected(invoke(app_, "reveal_attachment", file_args(file))),
      (Json{{"code", "io"},
            {"context", path_and_key},
            {"message", "Finder would not show a.png. Open " + key_ + "'s attachments folder from Finder instead."},
            {"recoverable", true}}));
  const Json refused_open = rejected(invoke(app_, "open_reference", reference));
  EXPECT_EQ(refused_open["message"], "macOS would not open notes.md.");
  EXPECT_EQ(refused_open["context"], (Json{{"path", notes.string()}}));
  EXPECT_EQ(rejected(invoke(app_, "reveal_reference", reference))["code"], "io");

  // What the engine refuses never reaches the system.
  const size_t asked = handoff_.opened().size() + handoff_.revealed().size();
  // The path leads to ticket.md, which exists, so the refusal is about leaving the attachments
  // folder and not about a missing file.
  EXPECT_EQ(rejected(invoke(app_, "reveal_attachment", file_args("attachments/../ticket.md")))["code"],
            "permission_denied");
  EXPECT_EQ(rejected(invoke(app_, "open_attachment", file_args("attachments/gone.png")))["code"], "not_found");
  EXPECT_EQ(handoff_.opened().size() + handoff_.revealed().size(), asked);
}

TEST_F(AttachmentCommandsTest, OpenDialogsHoldNeitherTheMainThreadNorOtherTasks) {
  dialogs_.hold = true;
  const test_support::Call first = invoke(app_, "choose_files_to_attach", ticket_key_args());
  const test_support::Call second = invoke(app_, "choose_reference", ticket_key_args());
  ASSERT_TRUE(first.handled && second.handled);
  // Both dialogs must be inside open() before the test goes on. Without this wait the calls below
  // could finish before a dialog opened and would prove nothing.
  ASSERT_TRUE(dialogs_.wait_open(2));

  // A main-thread command answers while both dialogs are held.
  const Json detail =
      resolved(invoke(app_, "read_ticket", R"({"projectId":")" + id_ + R"(","ticketKey":")" + key_ + "\"}"));
  EXPECT_EQ(detail["key"], key_);
  // An asynchronous command completes too, so two blocked dialog tasks do not use up the runtime.
  const Json attached = resolved_later(attach_bytes(
      {{"x-project-id", id_}, {"x-ticket-key", key_}, {"x-file-name", "a.png"}, {"x-expected-hash", hash()}}));
  EXPECT_EQ(attached["attachment"]["name"], "a.png");
  // Read without waiting: the dialogs are still held, so no reply may exist yet.
  EXPECT_EQ(first.reply().kind, Reply::kNone);
  EXPECT_EQ(second.reply().kind, Reply::kNone);

  dialogs_.release();
  // Nothing was scripted, so both released dialogs count as cancelled.
  EXPECT_EQ(resolved_later(first), Json::array());
  EXPECT_EQ(resolved_later(second), Json::array());
}

}  // namespace
}  // namespace tarnwick::lib
