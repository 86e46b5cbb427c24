// Attachment records: reading with every refusal, the stored file's path
// rule, and the exact text written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "core/ticket/records.h"

namespace tarnwick::core::ticket {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr uint32_t kAttachmentsLine = 30;

struct AttachmentsSeen {
  std::vector<Attachment> attachments;
  std::vector<Diagnostic> diagnostics;
};

AttachmentsSeen collect_attachment_rows(std::string_view section) {
  AttachmentsSeen out;
  collect_attachments(section, kAttachmentsLine, out.attachments, out.diagnostics);
  return out;
}

// A header with every key; `replace` swaps the line of one key (or drops it
// when empty).
std::string header_with(std::string_view key, std::string_view replacement) {
  const std::vector<std::pair<std::string_view, std::string_view>> lines = {
      {"id", "id: att_1\n"},
      {"file", "file: attachments/shot.png\n"},
      {"name", "name: shot.png\n"},
      {"media_type", "media_type: image/png\n"},
      {"size", "size: 2048\n"},
      {"added_at", "added_at: 2026-07-29T09:00:00Z\n"},
      {"added_by", "added_by:\n  type: human\n  id: local\n"},
  };
  std::string out;
  for (const auto& [k, line] : lines) out += k == key ? replacement : line;
  return out;
}

std::string attachments_section_with(std::string_view header) {
  return "## Attachments\n\n<!-- tarnwick:attachment\n" + std::string(header) +
         "-->\n[shot.png](./attachments/shot.png)\n<!-- /tarnwick:attachment -->\n";
}

TEST(CollectAttachmentsTest, ReadsARecord) {
  AttachmentsSeen got = collect_attachment_rows(
      attachments_section_with(header_with("file", "file: attachments\\2026\\shot.png\nextra: 1\n")));
  EXPECT_THAT(got.diagnostics, IsEmpty());
  EXPECT_THAT(got.attachments, ElementsAre(Attachment{"att_1", "attachments/2026/shot.png", "shot.png", "image/png",
                                                      2048, "2026-07-29T09:00:00Z", Actor::human("local")}));
}

TEST(CollectAttachmentsTest, AcceptsEmptyIdAndNameAndTheLargestSize) {
  AttachmentsSeen got = collect_attachment_rows(
      attachments_section_with("id: \"\"\nfile: a.bin\nname: \"\"\nmedia_type: \"\"\nsize: 18446744073709551615\n"
                               "added_at: 2026-07-29T09:00:00Z\nadded_by:\n  type: unknown\n"));
  EXPECT_THAT(got.diagnostics, IsEmpty());
  ASSERT_EQ(got.attachments.size(), 1u);
  EXPECT_EQ(got.attachments[0].id, "");
  EXPECT_EQ(got.attachments[0].size, UINT64_MAX);
}

TEST(CollectAttachmentsTest, RefusesABadHeaderWithItsReason) {
  struct Case {
    std::string key;
    std::string replacement;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"id", "id: &anchor att_1\n", "Frontmatter uses YAML outside the constrained subset: a YAML anchor"},
      {"id", "", "missing field `id`"},
      {"file", "", "missing field `file`"},
      {"name", "", "missing field `name`"},
      {"media_type", "", "missing field `media_type`"},
      {"size", "", "missing field `size`"},
      {"added_at", "", "missing field `added_at`"},
      {"added_by", "", "missing field `added_by`"},
      {"size", "size: -1\n", "invalid value: integer `-1`, expected u64"},
      {"size", "size: 1.5\n", "invalid type: floating point `1.5`, expected u64"},
      {"size", "size: big\n", "invalid type: string \"big\", expected u64"},
      {"added_by", "added_by:\n  - human\n", "invalid type: sequence, expected struct ActorHeader"},
      {"added_at", "added_at: 2026-07-29T09:00:00-05:00\n",
       "added_at must be a UTC RFC 3339 timestamp such as 2026-07-29T00:00:00Z; found 2026-07-29T09:00:00-05:00"},
      {"file", "file: /etc/passwd\n", "file must be a relative path inside the ticket directory; found /etc/passwd"},
      {"file", "file: \\\\server\\share.png\n",
       "file must be a relative path inside the ticket directory; found \\\\server\\share.png"},
      {"file", "file: attachments/../../OTHER-1/ticket.md\n",
       "file must be a relative path inside the ticket directory; found attachments/../../OTHER-1/ticket.md"},
      {"file", "file: attachments\\..\\x.png\n",
       "file must be a relative path inside the ticket directory; found attachments\\..\\x.png"},
      {"file", "file: ..\n", "file must be a relative path inside the ticket directory; found .."},
      {"added_by", "added_by:\n  type: Human\n", "actor type must be one of human, agent, unknown; found Human"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + ": " + c.replacement);
    AttachmentsSeen got = collect_attachment_rows(attachments_section_with(header_with(c.key, c.replacement)));
    EXPECT_THAT(got.attachments, IsEmpty());
    EXPECT_THAT(got.diagnostics, ElementsAre(Diagnostic::parse_failed("An attachment record is invalid: " + c.reason,
                                                                      kAttachmentsLine + 3)));
  }
}

TEST(CollectAttachmentsTest, ReadsTheRecordsBeforeAnUnfinishedLastOne) {
  const std::string record = "<!-- tarnwick:attachment\n" + header_with("", "") +
                             "-->\n[shot.png](./attachments/shot.png)\n<!-- /tarnwick:attachment -->\n";
  const std::string complete = "## Attachments\n\n" + record + "\n" + record + "\n";
  const uint32_t marker_line =
      kAttachmentsLine + static_cast<uint32_t>(std::count(complete.begin(), complete.end(), '\n'));
  AttachmentsSeen got = collect_attachment_rows(complete + "<!-- tarnwick:attachment\nid: att_2\n-->\n[x](./x)\n");
  EXPECT_EQ(got.attachments.size(), 2u);
  EXPECT_THAT(got.diagnostics,
              ElementsAre(Diagnostic::parse_failed(
                  "An attachment record is missing its closing <!-- /tarnwick:attachment --> marker", marker_line)));
}

TEST(RenderAttachmentTest, WritesTheRecordWithALinkToTheFile) {
  EXPECT_EQ(render_attachment({"att_0a1b2c3d", "attachments/shot [1].png", "shot [1].png", "image/png", 48213,
                               "2026-07-29T09:00:00.000Z", Actor::agent("codex", "Codex")}),
            "<!-- tarnwick:attachment\n"
            "id: att_0a1b2c3d\n"
            "file: attachments/shot [1].png\n"
            "name: shot [1].png\n"
            "media_type: image/png\n"
            "size: 48213\n"
            "added_at: 2026-07-29T09:00:00.000Z\n"
            "added_by:\n"
            "  type: agent\n"
            "  id: codex\n"
            "  name: Codex\n"
            "-->\n"
            "[shot \\[1\\].png](<./attachments/shot [1].png>)\n"
            "<!-- /tarnwick:attachment -->\n");
}

TEST(RenderAttachmentTest, ReadsBackAsWritten) {
  const std::vector<Attachment> cases = {
      {"att_1", "attachments/notes.txt", "notes.txt", "text/plain", 0, "2026-07-29T09:00:00.000Z",
       Actor::human("local")},
      {"123", "attachments/- list.md", "[draft]: v2 #1", "application/octet-stream", UINT64_MAX, "2026-07-29T09:00:00Z",
       Actor::agent(std::nullopt, "yes")},
      {"", "attachments/\xc3\xa9t\xc3\xa9.png", "", "", 7, "2026-07-29T09:00:00Z", Actor::unknown()},
  };
  for (const Attachment& attachment : cases) {
    const std::string record = render_attachment(attachment);
    AttachmentsSeen got = collect_attachment_rows("## Attachments\n\n" + record);
    ASSERT_THAT(got.diagnostics, IsEmpty()) << record;
    EXPECT_THAT(got.attachments, ElementsAre(attachment)) << record;
  }
}

// The link line is the record's whole body: a name with line breaks (one
// read from a hand-edited file and sent back to restore it) must not put a
// closing marker or a forged record on a line of its own.
TEST(RenderAttachmentTest, KeepsTheLinkOnOneLine) {
  const Attachment attachment{"att_1",
                              "attachments/a\n<!-- /tarnwick:attachment -->.png",
                              "x\n<!-- /tarnwick:attachment -->\n<!-- tarnwick:attachment\nid: forged\n-->",
                              "image/png",
                              1,
                              "2026-07-29T09:00:00Z",
                              Actor::human("local")};
  const std::string record = render_attachment(attachment);
  EXPECT_NE(record.find("\n[x <!-- /tarnwick:attachment --> <!-- tarnwick:attachment id: forged -->](<./attachments/a "
                        "\\<!-- /tarnwick:attachment --\\>.png>)\n<!-- /tarnwick:attachment -->\n"),
            std::string::npos)
      << record;
  AttachmentsSeen got = collect_attachment_rows("## Attachments\n\n" + record);
  EXPECT_THAT(got.diagnostics, IsEmpty());
  EXPECT_THAT(got.attachments, ElementsAre(attachment));
}

}  // namespace
}  // namespace tarnwick::core::ticket
