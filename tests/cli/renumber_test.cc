// ticket renumber end to end: one of two tickets minted with the same key
// gets a free key, keeps its history and files, and the answer lists the
// project files that still mention the old key.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "ticket_fixture.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using Json = support::Json;

// Checks that renumbering rewrites one ticket's key and nothing else of it, and that a refused
// call leaves the project as it was. The fixture has the tool create one ticket, keeps its text,
// key and id in members and deletes its folder, so a test starts without tickets and calls place()
// to write copies under the keys it needs. Copies placed without an id share the template's, which
// is why template_id_ is the matching --id throughout. The template's description mentions TW-12k,
// so each copy is itself a possible reference to that key.
class RenumberTest : public TicketFixture {
 protected:
  // The created ticket's text under another key (and, given one, another id),
  // written by hand as a merge of two clones would leave it.
  void place(const std::string& key, const std::string& id = "") {
    // 5 and 4 are the lengths of "key: " and "id: ". Only the first match is replaced, so the
    // mention of TW-12k in the description stays. Were the field not found, replace() would throw
    // and fail the test.
    std::string text = template_;
    text.replace(text.find("key: " + template_key_), 5 + template_key_.size(), "key: " + key);
    if (!id.empty()) text.replace(text.find("id: " + template_id_), 4 + template_id_.size(), "id: " + id);
    fs::create_directories(tickets() / key);
    write_file(ticket_file(key), text);
  }
  void SetUp() override {
    TicketFixture::SetUp();
    Json detail = ok({"ticket", "create", "--title", "Template", "--description", "Mentions TW-12k itself."});
    template_key_ = detail["key"];
    template_id_ = detail["ticket"]["id"];
    template_ = read_file(ticket_file(template_key_));
    // The text has to be read before this. With the folder gone, the template's key is not among
    // those a test finds taken.
    fs::remove_all(tickets() / template_key_);
  }

  std::string template_;
  std::string template_key_;
  std::string template_id_;
  const std::string other_id_ = "0f6b7a52-5d0e-4c55-9a7e-3e2f6f1d9b10";
};

TEST_F(RenumberTest, TheNamedTicketMovesWithItsHistoryAndTheMentionsAreListed) {
  place("TW-12k");
  ok({"ticket", "edit", "TW-12k", "--comment", "Before the move."});
  // The length is given because the bytes hold NULs: without it the string would end after the 8
  // bytes of the PNG signature instead of holding all 16.
  write_file(dir_ / "pic.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  std::string stored = ok({"ticket", "attach", "TW-12k", (dir_ / "pic.png").string()})["attachment"]["file"];
  // Taken after the comment and the attachment, so that the refusal below is compared with the
  // file as it stands then.
  const std::string before = read_file(ticket_file("TW-12k"));
  Json history = ok({"ticket", "show", "TW-12k"})["ticket"]["activity"];

  // Files that mention the old key: a document, a nested note, another
  // ticket. Pruned folders, links and glued tokens do not count.
  write_file(project_ / "README.md", "Fixed in TW-12k.\n");
  fs::create_directories(project_ / "docs" / "deep");
  write_file(project_ / "docs" / "deep" / "notes.md", "(TW-12k)");
  // Nothing is added to this copy: the template's description already mentions TW-12k.
  place("TW-13a");
  for (const char* pruned : {"node_modules", "target", "dist", ".git"}) {
    fs::create_directories(project_ / "src" / pruned);
    write_file(project_ / "src" / pruned / "x.md", "TW-12k\n");
  }
  write_file(dir_ / "elsewhere.md", "TW-12k\n");
  // Both links lead to elsewhere.md, outside the project: this one directly, the next through the
  // folder that holds it. A scan that followed either would list one mention too many.
  fs::create_symlink(dir_ / "elsewhere.md", project_ / "link.md");
  fs::create_directory_symlink(dir_.path(), project_ / "linked-folder");
  // A letter or digit right after the key, or a letter right before it, makes another word. The
  // full stop in README.md and the brackets in notes.md do not.
  write_file(project_ / "glued.md", "TW-12kx xTW-12k TW-12k9\n");

  // The other ticket's id is refused, and nothing moves.
  Json refused = failure({"ticket", "renumber", "TW-12k", "--id", other_id_});
  EXPECT_EQ(refused["code"], "parse_failed");
  EXPECT_EQ(refused["message"], "TW-12k carries id " + template_id_ + ", and --id named " + other_id_ +
                                    ". Two tickets that collided share a key and a path and differ only in their id, "
                                    "so the id is what says which of them this renumbers. Read it from the "
                                    "frontmatter of the file you mean.");
  EXPECT_EQ(refused["context"]["actualId"], template_id_);
  EXPECT_EQ(read_file(ticket_file("TW-12k")), before);

  Json answer = ok({"ticket", "renumber", "TW-12k", "--id", template_id_, "--agent-id", "fixer"});
  std::string to = answer["to"];
  EXPECT_EQ(answer["from"], "TW-12k");
  ASSERT_EQ(to.size(), 6u) << to;
  EXPECT_TRUE(to.starts_with("TW-12")) << to;
  // The number stays and only the letter changes. The set leaves out l and o, which keys here do
  // not use, and k, the letter being given up.
  EXPECT_EQ(std::string("abcdefghijmnpqrstuvwxyz").find(to.back()) != std::string::npos, true) << to;
  EXPECT_EQ(answer["path"], ".tarnwick/tickets/" + to + "/ticket.md");
  // In byte order: "." comes before "R", and "R" before "d". The moved ticket is not listed,
  // though its own description still mentions TW-12k.
  EXPECT_EQ(answer["references"], Json::parse(R"([".tarnwick/tickets/TW-13a/ticket.md", "README.md",
                                                   "docs/deep/notes.md"])"));
  EXPECT_EQ(answer["referencesTruncated"], false);
  EXPECT_EQ(answer["referencesUnread"], Json::array());
  EXPECT_FALSE(fs::exists(tickets() / "TW-12k"));

  // The files moved with the ticket, and its history is whole plus one event.
  EXPECT_TRUE(fs::exists(tickets() / to / stored));
  Json detail = ok({"ticket", "show", to});
  EXPECT_EQ(detail["ticket"]["key"], to);
  EXPECT_EQ(detail["ticket"]["id"], template_id_);
  Json activity = detail["ticket"]["activity"];
  ASSERT_EQ(activity.size(), history.size() + 1);
  for (size_t i = 0; i < history.size(); ++i) EXPECT_EQ(activity[i], history[i]) << i;
  const Json& event = activity.back();
  EXPECT_EQ(event["kind"], "update");
  EXPECT_EQ(event["actor"], Json::parse(R"({"type": "agent", "id": "fixer"})"));
  // The raw string is closed and reopened around `to`, since the new key is known only at run
  // time.
  EXPECT_EQ(event["changes"], Json::parse(R"([{"field": "key", "from": "TW-12k", "to": ")" + to + R"("}])"));
  EXPECT_NE(event["body"].get<std::string>().find("renumbered this ticket from TW-12k"), std::string::npos) << event;
  EXPECT_EQ(detail["missingAttachments"], Json::array());
}

TEST_F(RenumberTest, RefusalsLeaveTheProjectAsItWas) {
  place("TW-7a");
  fs::create_directories(tickets() / "TW-3x");
  write_file(ticket_file("TW-3x"), "---\nnot: closed\n");
  // Every other letter on number 8 is taken.
  place("TW-8a");
  // With TW-8a these 23 letters make all 24 that a key can end in. The folders are empty: a folder
  // alone is enough to take its key.
  for (char letter : std::string("bcdefghijkmnpqrstuvwxyz"))
    fs::create_directory(tickets() / ("TW-8" + std::string(1, letter)));
  // Taken once everything is in place, so the last check covers all the refusals at once.
  const std::vector<std::string> folders = ticket_folders();

  Json missing_id = failure({"ticket", "renumber", "TW-7a"});
  EXPECT_EQ(missing_id["message"], "--id is required");

  Json unparsable = failure({"ticket", "renumber", "TW-3x", "--id", template_id_});
  // Only the start is compared, because the parser's own reason follows it.
  EXPECT_TRUE(unparsable["message"].get<std::string>().starts_with(
      "Tarnwick will not renumber a ticket it cannot parse. Fix TW-3x in an editor first: "))
      << unparsable;
  EXPECT_EQ(unparsable["context"]["ticketKey"], "TW-3x");

  // The id matches the ticket, so the lack of a free letter is what stops this call.
  Json full = failure({"ticket", "renumber", "TW-8a", "--id", template_id_});
  EXPECT_EQ(full["code"], "io");
  EXPECT_EQ(full["recoverable"], true);
  EXPECT_EQ(full["message"],
            "Every key on number 8 is already taken, so TW-8a has nowhere to go. Renumber one of the others first.");

  EXPECT_EQ(failure({"ticket", "renumber", "TW-9a", "--id", template_id_})["code"], "ticket_not_found");
  EXPECT_EQ(failure({"ticket", "renumber", "TW-7a", "--id", template_id_, "--agent-name", "x"})["message"],
            "--agent-name needs --agent-id");
  EXPECT_EQ(ticket_folders(), folders);
}

TEST_F(RenumberTest, AKeyWithoutALetterGetsOne) {
  place("TW-12");
  Json answer = ok({"ticket", "renumber", "TW-12", "--id", template_id_});
  std::string to = answer["to"];
  ASSERT_EQ(to.size(), 6u) << to;
  // Here k is allowed, unlike in the first test: TW-12 has no letter to give up.
  EXPECT_NE(std::string("abcdefghijkmnpqrstuvwxyz").find(to.back()), std::string::npos) << to;
  // Its own description mentions TW-12k, not TW-12.
  EXPECT_EQ(answer["references"], Json::array());
}

// A project whose own folder bears the name of a build folder.
class RenumberInAFolderNamedTargetTest : public RenumberTest {
 protected:
  void SetUp() override {
    // Has to come before the base SetUp, which already creates the template ticket in the project.
    project_ = dir_ / "target";
    RenumberTest::SetUp();
  }
};

TEST_F(RenumberInAFolderNamedTargetTest, TheProjectFolderItselfIsScanned) {
  place("TW-12k");
  write_file(project_ / "README.md", "See TW-12k.\n");
  // A folder of the same name inside the project is still passed over, so built.md must not appear
  // in the answer. The name counts below the project folder, not for the project folder itself.
  fs::create_directories(project_ / "target");
  write_file(project_ / "target" / "built.md", "TW-12k\n");
  Json answer = ok({"ticket", "renumber", "TW-12k", "--id", template_id_});
  EXPECT_EQ(answer["references"], Json::parse(R"(["README.md"])"));
}

}  // namespace
}  // namespace tarnwick::testing
