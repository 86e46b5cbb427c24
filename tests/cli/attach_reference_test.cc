// ticket attach and ticket reference run end to end against a project copy.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "ticket_fixture.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using Json = support::Json;

// GoogleTest builds a new fixture and runs SetUp for each TEST_F, so the ticket in key_ starts
// without attachments or references and no test sees what another one stored.
class AttachReferenceTest : public TicketFixture {
 protected:
  void SetUp() override {
    TicketFixture::SetUp();
    key_ = create("Holder");
  }
  fs::path attachments() const { return tickets() / key_ / "attachments"; }
  // The names are sorted because directory_iterator gives no fixed order. A ticket without an
  // attachments folder yields an empty list, so the refusal test can compare with an empty vector
  // whether or not the folder was made.
  std::vector<std::string> stored() const {
    std::vector<std::string> names;
    if (!fs::exists(attachments())) return names;
    for (const auto& entry : fs::directory_iterator(attachments())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string key_;
};

TEST_F(AttachReferenceTest, AttachCopiesTextImagesAndVideosAndRegistersThem) {
  struct Case {
    std::string file;
    std::string bytes;
    std::string media_type;
  };
  // The explicit lengths keep the zero bytes, which would otherwise end the string early. The PNG
  // case is the 8-byte signature, a 4-byte length and IHDR, 16 bytes in all. The MP4 literal is
  // split after \x18 because the f of ftyp is itself a hex digit and would be read as part of the
  // escape; 0x18 is 24, the size of the whole box.
  const Case cases[] = {
      {"notes.md", "# Notes\n", "text/markdown"},
      {"shot.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "image/png"},
      {"clip.mp4",
       std::string("\0\0\0\x18"
                   "ftypmp42\0\0\0\0mp42isom",
                   24),
       "video/mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    write_file(dir_ / c.file, c.bytes);
    Json answer = ok({"ticket", "attach", key_, (dir_ / c.file).string(), "--agent-id", "bot"});
    const Json& attachment = answer["attachment"];
    EXPECT_EQ(attachment["name"], c.file);
    EXPECT_EQ(attachment["mediaType"], c.media_type);
    EXPECT_EQ(attachment["size"], c.bytes.size());
    EXPECT_EQ(attachment["addedBy"], Json::parse(R"({"type": "agent", "id": "bot"})"));
    // The stored file is taken from the answer, relative to the ticket folder. The same value has
    // to work as a link in the ticket's markdown and as a path on disk.
    std::string file = attachment["file"];
    EXPECT_EQ(answer["markdown"], "[" + c.file + "](./" + file + ")");
    EXPECT_EQ(read_file(tickets() / key_ / file), c.bytes);
    // The ticket file names the record.
    Json detail = ok({"ticket", "show", key_});
    // The three cases attach to one ticket, so the list grows with each round and back() is the
    // record just added.
    EXPECT_EQ(detail["ticket"]["attachments"].back()["id"], attachment["id"]);
    EXPECT_EQ(detail["orphanAttachments"], Json::array());
  }
}

TEST_F(AttachReferenceTest, AttachTakesADisplayNameAndFollowsALink) {
  write_file(dir_ / "raw.txt", "hello\n");
  Json named = ok({"ticket", "attach", key_, "raw.txt", "--name", "Greeting"});
  EXPECT_EQ(named["attachment"]["name"], "Greeting");

  // A relative file is found from the working folder, not the project.
  fs::create_symlink(dir_ / "raw.txt", dir_ / "link.txt");
  Json linked = ok({"ticket", "attach", key_, "link.txt"});
  // Six is the length of "hello\n", so the size is that of the link's target and not of the link
  // itself.
  EXPECT_EQ(linked["attachment"]["size"], 6);
  EXPECT_EQ(read_file(tickets() / key_ / linked["attachment"]["file"].get<std::string>()), "hello\n");
}

TEST_F(AttachReferenceTest, AttachRefusalsCopyNothing) {
  fs::create_directory(dir_ / "folder");
  // The two sizes sit on either side of the limit: 10'000'001 bytes is refused as too_large, while
  // 10'000'000 is accepted at the end of this test.
  write_file(dir_ / "big.txt", std::string(10'000'001, 'a'));
  write_file(dir_ / "exact.txt", std::string(10'000'000, 'a'));
  // The literal is split after \x7f because the E of ELF is a hex digit and would be taken into
  // the escape.
  write_file(dir_ / "blob.bin", std::string("\x7f"
                                            "ELF\x02\x01\x01\0\0\0\0\0",
                                            12));
  // The target gone.txt is not created, so following the link ends at a missing file and the
  // expected code is not_found, as for a plain missing path.
  fs::create_symlink(dir_ / "gone.txt", dir_ / "dangling.txt");
  // Opening a FIFO for reading normally blocks until a writer appears, and none does here. The
  // refusal therefore has to come from the file's type; an attempt to read it would hang the test.
  ASSERT_EQ(::mkfifo((dir_ / "pipe.txt").c_str(), 0600), 0);
  const std::string before = read_file(ticket_file(key_));
  struct Case {
    Args args;
    std::string code;
    std::string message;
  };
  // An empty message means that only the code is compared. The last case uses the file of exactly
  // the permitted size, which leaves the two-line name as the reason for the refusal.
  const Case cases[] = {
      {{(dir_ / "folder").string()},
       "unsupported_media_type",
       (dir_ / "folder").string() + " is a folder; attach the files in it one at a time"},
      {{(dir_ / "pipe.txt").string()},
       "unsupported_media_type",
       (dir_ / "pipe.txt").string() + " is a named pipe, not a regular file; only regular files can be attached"},
      {{"/dev/zero"},
       "unsupported_media_type",
       "/dev/zero is a device, not a regular file; only regular files can be attached"},
      {{(dir_ / "big.txt").string()}, "too_large", ""},
      {{(dir_ / "blob.bin").string()}, "unsupported_media_type", ""},
      {{(dir_ / "missing.txt").string()}, "not_found", ""},
      {{(dir_ / "dangling.txt").string()}, "not_found", ""},
      {{(dir_ / "exact.txt").string(), "--name", "two\nlines"}, "parse_failed", "name is a single non-empty line"},
  };
  for (const Case& c : cases) {
    Args args = {"ticket", "attach", key_};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(::testing::PrintToString(args));
    Json error = failure(args);
    EXPECT_EQ(error["code"], c.code) << error;
    if (!c.message.empty()) {
      EXPECT_EQ(error["message"], c.message);
    }
    EXPECT_EQ(stored(), std::vector<std::string>());
    // Comparing the whole ticket file shows that a refusal leaves no record behind, just as
    // stored() shows that it leaves no copy.
    EXPECT_EQ(read_file(ticket_file(key_)), before);
  }
  // Exactly at the limit is taken.
  EXPECT_EQ(ok({"ticket", "attach", key_, (dir_ / "exact.txt").string()})["attachment"]["size"], 10'000'000);
  EXPECT_EQ(failure({"ticket", "attach", "TW-77a", (dir_ / "exact.txt").string()})["code"], "ticket_not_found");
}

TEST_F(AttachReferenceTest, ReferenceStoresInsidePathsRelativeAndOutsidePathsWhole) {
  fs::create_directories(project_ / "docs");
  write_file(project_ / "docs" / "design.md", "# Design\n");
  write_file(dir_ / "outside.md", "# Outside\n");

  // Relative to the working folder of the run (here the project's docs).
  ToolOptions from_docs = in(project_ / "docs");
  // run_tool is called directly because the working folder has to be docs while --path names the
  // project. The argument design.md is resolved from docs, then stored from the project root as
  // docs/design.md.
  ToolRun inside = run_tool({"ticket", "reference", key_, "design.md", "--path", project_.string(), "--agent-id", "bot",
                             "--agent-name", "Bot"},
                            from_docs);
  ASSERT_EQ(inside.status, 0) << inside.err;
  Json reference = Json::parse(inside.out)["reference"];
  EXPECT_EQ(reference["path"], "docs/design.md");
  EXPECT_EQ(reference["addedBy"], Json::parse(R"({"type": "agent", "id": "bot", "name": "Bot"})"));
  EXPECT_TRUE(reference["id"].get<std::string>().starts_with("ref_")) << reference;

  Json outside = ok({"ticket", "reference", key_, (dir_ / "outside.md").string()})["reference"];
  // The folder is canonicalised because the temporary path may itself run through a link, and the
  // stored path is the resolved one.
  EXPECT_EQ(outside["path"], (fs::canonical(dir_.path()) / "outside.md").string());

  Json detail = ok({"ticket", "show", key_});
  ASSERT_EQ(detail["ticket"]["references"].size(), 2u);
  EXPECT_EQ(detail["ticket"]["references"][0], reference);
  // Only the id of the outside document is listed here. The one inside the project is missing from
  // the list although both are in references.
  EXPECT_EQ(detail["outsideReferences"], Json::array({outside["id"]}));

  // A document that is not there is the store's refusal.
  const std::string before = read_file(ticket_file(key_));
  EXPECT_EQ(failure({"ticket", "reference", key_, (dir_ / "nope.md").string()})["code"], "not_found");
  EXPECT_EQ(read_file(ticket_file(key_)), before);
}

}  // namespace
}  // namespace tarnwick::testing
