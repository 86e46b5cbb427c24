#include "testing/ticket_corpus.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

std::string event(int n, std::string_view kind, std::string_view at, std::string_view body) {
  return "\n<!-- tarnwick:event\nid: evt_" + std::to_string(10'000'000 + n) + "\nkind: " + std::string(kind) +
         "\noccurred_at: " + std::string(at) + "\nactor:\n  type: agent\n  id: builder-1\n  name: Builder\n-->\n" +
         std::string(body) + "\n<!-- /tarnwick:event -->\n";
}

std::string ticket(std::string_view key, std::string_view title_line, std::string_view body) {
  return "---\nformat: tarnwick.ticket/v1\nid: 0f3c2b1a-9d8e-4c7b-a6f5-e4d3c2b1a098\nkey: " + std::string(key) + "\n" +
         std::string(title_line) +
         "\nstatus: in_progress\npriority: p1\nlabels:\n  - ui\n  - bug\ncreated_at: 2026-07-20T08:00:00.000Z\n"
         "updated_at: 2026-07-21T08:00:00.000Z\n---\n" +
         std::string(body);
}

// Each hand-written file of `folder`, in name order, under a key of its own:
// the key its front matter names (TW-7k in most) becomes that folder's, so
// each parses as it would in its own folder.
void copy_hand_written(const fs::path& tickets, const fs::path& folder, std::string_view prefix) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() != ".json") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  int n = 0;
  for (const fs::path& file : files) {
    const std::string key = "TW-" + std::string(prefix) + std::to_string(++n) + "k";
    std::string text = read_file(file);
    if (const size_t at = text.find("\nkey: TW-7k\n"); at != std::string::npos)
      text.replace(at, 12, "\nkey: " + key + "\n");
    fs::create_directories(tickets / key);
    write_file(tickets / key / "ticket.md", text);
  }
}

}  // namespace

void write_varied_tickets(const fs::path& root) {
  const fs::path tickets = root / ".tarnwick" / "tickets";
  fs::create_directories(tickets);
  copy_hand_written(tickets, source_path("tests/testdata/tickets"), "");
  copy_hand_written(tickets, source_path("fuzz/corpus/ticket_document_fuzz"), "1");
  copy_hand_written(tickets, source_path("fuzz/corpus/ticket_round_trip_fuzz"), "2");
  copy_hand_written(tickets, source_path("fuzz/corpus/ticket_file_fuzz"), "3");

  const auto put = [&](const std::string& key, const std::string& text) {
    fs::create_directories(tickets / key);
    write_file(tickets / key / "ticket.md", text);
  };
  // As the tool writes them: a checklist, comments, an update, attachments.
  std::string worked =
      "\nA description with \"quotes\", a back\\slash, a tab\there and UTF-8: caf\xc3\xa9 \xe2\x80\x94 "
      "\xf0\x9f\x90\x9b.\n\n## Checklist\n\n- [x] One <!-- tarnwick:item=ck_00000001 -->\n"
      "- [ ] Two <!-- tarnwick:item=ck_00000002 -->\n\n## Activity\n";
  worked += event(1, "create", "2026-07-20T08:00:00.000Z", "### Builder created this ticket");
  worked += event(3, "comment", "2026-07-21T08:00:00.000Z", "### Builder commented\n\nLater, written first.");
  worked += event(2, "comment", "2026-07-20T09:00:00.000Z", "### Builder commented\n\nEarlier.");
  put("TW-100a", ticket("TW-100a", "title: Worked ticket", worked));
  // Titles that JSON escapes, and ones YAML writes quoted.
  put("TW-101a", ticket("TW-101a", "title: \"Control \\u0001 and \\t tab, quote \\\" and \\\\ slash\"", "\nBody\n"));
  put("TW-102a", ticket("TW-102a", "title: 'It''s \xe2\x80\x9cquoted\xe2\x80\x9d \xf0\x9f\x90\x9b'", ""));
  put("TW-103a", ticket("TW-103a", "title: |-\n  A block\n  title", ""));
  // Many events: the last in time is the row's last activity.
  std::string busy = "\n## Activity\n";
  for (int e = 0; e < 400; ++e) {
    busy += event(100 + e, e % 3 == 0 ? "update" : "comment", "2026-07-2" + std::to_string(e % 9) + "T08:00:00.000Z",
                  "### Builder commented\n\nRound " + std::to_string(e) + ".");
  }
  put("TW-104a", ticket("TW-104a", "title: Busy", busy));
  // Caught half written, empty, not UTF-8, a newer format, CRLF.
  put("TW-105a", ticket("TW-105a", "title: Half", "").substr(0, 60));
  put("TW-106a", "");
  put("TW-107a", ticket("TW-107a", "title: Bytes \xff\xfe here", "\nBody \xc3\n"));
  put("TW-108a", "---\r\nformat: tarnwick.ticket/v1\r\n---\r\n");
  // Another project's folder, and folders whose names are not ticket keys.
  put("XY-1a", ticket("XY-1a", "title: Foreign", ""));
  put("notakey", ticket("notakey", "title: No key", ""));
  put("TW-\xc3\xa9", ticket("TW-\xc3\xa9", "title: Accented folder", ""));
  // What is not a ticket file: a folder without one, a folder named
  // ticket.md, a FIFO, a link to a good ticket, a linked ticket folder, a
  // file at the top of the tickets folder, a file of another name.
  fs::create_directories(tickets / "TW-200a");
  fs::create_directories(tickets / "TW-201a" / "ticket.md");
  fs::create_directories(tickets / "TW-202a");
  ::mkfifo((tickets / "TW-202a" / "ticket.md").c_str(), 0644);
  fs::create_directories(tickets / "TW-203a");
  fs::create_symlink(tickets / "TW-100a" / "ticket.md", tickets / "TW-203a" / "ticket.md");
  fs::create_directory_symlink(tickets / "TW-100a", tickets / "TW-204a");
  write_file(tickets / "ticket.md", ticket("TW-205a", "title: Stray", ""));
  fs::create_directories(tickets / "TW-206a");
  write_file(tickets / "TW-206a" / "ticket.md.bak", ticket("TW-206a", "title: Backup", ""));
}

}  // namespace tarnwick::testing
