// Several runs of the tool editing one ticket at once: each either writes
// its comment or is refused with conflict naming the file's last writer, and
// the ticket keeps exactly the comments whose runs succeeded; attachments
// made while the ticket keeps changing are recorded or left as stray files.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/threads.h"
#include "ticket_fixture.h"

namespace tarnwick::testing {
namespace {

using Json = support::Json;

class ConcurrentEditTest : public TicketFixture {};

TEST_F(ConcurrentEditTest, EveryCommentIsWrittenOrRefusedWithConflict) {
  constexpr int kWriters = 4;
  constexpr int kEditsEach = kUnderThreadSanitizer ? 15 : 50;
  const std::string key = create("Busy");

  struct Outcome {
    std::string comment;
    int status;
    Json error;
  };
  std::vector<std::vector<Outcome>> outcomes(kWriters);
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kEditsEach; ++i) {
        std::string comment = "writer " + std::to_string(w) + " edit " + std::to_string(i);
        ToolRun result = tool({"ticket", "edit", key, "--comment", comment, "--agent-id", "agent-" + std::to_string(w),
                               "--agent-name", "Agent " + std::to_string(w)});
        Json error;
        if (result.status != 0) {
          error = support::parse_json(result.err).value_or(Json())["error"];
        }
        outcomes[w].push_back({comment, result.status, error});
      }
    });
  }
  for (std::thread& writer : writers) writer.join();

  std::multiset<std::string> written;
  int conflicts = 0;
  for (int w = 0; w < kWriters; ++w) {
    for (const Outcome& outcome : outcomes[w]) {
      SCOPED_TRACE(outcome.comment);
      if (outcome.status == 0) {
        written.insert(outcome.comment);
        continue;
      }
      ASSERT_EQ(outcome.status, 1);
      ASSERT_EQ(outcome.error["code"], "conflict") << outcome.error;
      ++conflicts;
      // The refusal says what the file holds now and who wrote it last. That
      // can be this writer itself: a read that met another writer's bytes
      // during its exchange, just before they were put back, expects a hash
      // the file no longer has.
      const Json& context = outcome.error["context"];
      EXPECT_EQ(context["ticketKey"], key);
      EXPECT_NE(context["expectedHash"], context["actualHash"]);
      if (context.contains("conflictingActorName")) {
        EXPECT_TRUE(context["conflictingActorName"].get<std::string>().starts_with("Agent ")) << context;
      }
    }
  }

  Json ticket = ok({"ticket", "show", key})["ticket"];
  std::multiset<std::string> recorded;
  for (const Json& event : ticket["activity"]) {
    if (event["kind"] != "comment") continue;
    // The body is a heading naming the author, then the comment text.
    std::string body = event["body"];
    recorded.insert(body.substr(body.rfind('\n') + 1));
  }
  EXPECT_EQ(recorded, written);
  EXPECT_EQ(static_cast<int>(written.size()) + conflicts, kWriters * kEditsEach);
  ::testing::Test::RecordProperty("conflicts", conflicts);
  std::printf("%d of %d edits were refused with conflict\n", conflicts, kWriters * kEditsEach);
}

// Runs editing one ticket while another run renumbers it again and again:
// whatever step of an edit the folder's rename lands between, an edit
// answered ok is in the file once, and one refused is not in it at all.
TEST_F(ConcurrentEditTest, EditsRacingARenumberingAreAnsweredAsTheFileHoldsThem) {
  constexpr int kWriters = 3;
  constexpr int kEditsEach = kUnderThreadSanitizer ? 8 : 30;
  const Json created = ok({"ticket", "create", "--title", "Renumbered"});
  const std::string id = created["ticket"]["id"];
  std::mutex mutex;
  std::string key = created["key"];  // guarded by mutex
  int finished = 0;                  // edits answered so far; guarded by mutex
  std::condition_variable progress;
  const auto current_key = [&] {
    std::lock_guard lock(mutex);
    return key;
  };

  struct Outcome {
    std::string comment;
    int status;
    Json error;
  };
  std::vector<std::vector<Outcome>> outcomes(kWriters);
  std::atomic<int> writing{kWriters};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < kEditsEach; ++i) {
        const std::string comment = "[w" + std::to_string(w) + "-e" + std::to_string(i) + "]";
        const ToolRun result = tool({"ticket", "edit", current_key(), "--comment", comment});
        Json error;
        if (result.status != 0) error = support::parse_json(result.err).value_or(Json())["error"];
        outcomes[w].push_back({comment, result.status, error});
        {
          std::lock_guard lock(mutex);
          ++finished;
        }
        progress.notify_all();
      }
      --writing;
      progress.notify_all();
    });
  }
  // One renumbering each time as many edits finished as there are writers,
  // so most edits are in flight while the folder moves, not started after.
  int renumbered = 0;
  threads.emplace_back([&] {
    for (int round = 1; writing.load() > 0; ++round) {
      {
        std::unique_lock lock(mutex);
        progress.wait(lock, [&] { return finished >= round * kWriters || writing.load() == 0; });
      }
      const ToolRun result = tool({"ticket", "renumber", current_key(), "--id", id});
      if (result.status != 0) continue;
      const std::optional<Json> answer = support::parse_json(result.out);
      ASSERT_TRUE(answer.has_value()) << result.out;
      std::lock_guard lock(mutex);
      key = (*answer)["to"];
      ++renumbered;
    }
  });
  for (std::thread& thread : threads) thread.join();

  const std::vector<std::string> folders = ticket_folders();
  ASSERT_EQ(folders, std::vector<std::string>{current_key()});
  const std::string text = read_file(ticket_file(folders.front()));
  const auto times_in_file = [&](const std::string& comment) {
    int count = 0;
    for (size_t at = text.find(comment); at != std::string::npos; at = text.find(comment, at + 1)) ++count;
    return count;
  };
  int refused = 0;
  for (const std::vector<Outcome>& writer : outcomes) {
    for (const Outcome& outcome : writer) {
      SCOPED_TRACE(outcome.comment + " " + outcome.error.dump());
      if (outcome.status == 0) {
        EXPECT_EQ(times_in_file(outcome.comment), 1) << "answered ok";
      } else {
        ++refused;
        EXPECT_EQ(times_in_file(outcome.comment), 0) << "answered failed";
        EXPECT_TRUE(outcome.error.value("recoverable", false));
      }
    }
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(tickets() / folders.front())) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"ticket.md"}) << "a temporary file was left";
  EXPECT_GT(renumbered, 0);
  std::printf("%d renumberings; %d of %d edits were refused\n", renumbered, refused, kWriters * kEditsEach);
}

TEST_F(ConcurrentEditTest, AnAttachmentWhoseTicketChangedStaysAsAStrayFile) {
  const std::string key = create("Attached to while busy");
  std::atomic<bool> done{false};
  std::thread commenter([&] {
    for (int i = 0; !done.load(); ++i) tool({"ticket", "edit", key, "--comment", "busy " + std::to_string(i)});
  });

  std::set<std::string> registered;
  std::set<std::string> strays;
  constexpr int kAttachments = kUnderThreadSanitizer ? 15 : 40;
  for (int i = 0; i < kAttachments; ++i) {
    std::string name = "note-" + std::to_string(i) + ".txt";
    write_file(dir_ / name, "note " + std::to_string(i) + "\n");
    ToolRun result = tool({"ticket", "attach", key, (dir_ / name).string()});
    if (result.status == 0) {
      registered.insert("attachments/" + name);
      continue;
    }
    Json error = support::parse_json(result.err).value_or(Json())["error"];
    ASSERT_EQ(error["code"], "conflict") << error;
    strays.insert("attachments/" + name);
  }
  done = true;
  commenter.join();

  // The ticket records exactly the files whose run succeeded. A run refused
  // while its edit was prepared wrote nothing; one refused at the exchange
  // left its copy, which the ticket lists as a stray file.
  Json detail = ok({"ticket", "show", key});
  std::set<std::string> recorded;
  for (const Json& attachment : detail["ticket"]["attachments"]) recorded.insert(attachment["file"]);
  std::set<std::string> orphans;
  for (const Json& orphan : detail["orphanAttachments"]) orphans.insert(orphan["file"]);
  EXPECT_EQ(recorded, registered);
  for (const std::string& orphan : orphans) EXPECT_TRUE(strays.count(orphan)) << orphan;
  std::set<std::string> in_folder;
  for (const auto& entry : std::filesystem::directory_iterator(tickets() / key / "attachments")) {
    in_folder.insert("attachments/" + entry.path().filename().string());
  }
  std::set<std::string> accounted = recorded;
  accounted.insert(orphans.begin(), orphans.end());
  EXPECT_EQ(in_folder, accounted);
  std::printf("%zu of %d attachments were refused with conflict\n", strays.size(), kAttachments);
}

}  // namespace
}  // namespace tarnwick::testing
