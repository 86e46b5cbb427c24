// A writer killed at any moment of a ticket replacement leaves the ticket
// holding either its old bytes or the new ones, whole. A child process
// replaces the ticket and is sent SIGKILL after a random delay within the
// time a replacement takes; the parent then reads the ticket.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>

#include "core/storage/atomic_write.h"
#include "core/storage/content_hash.h"
#include "testing/temp_dir.h"
#include "testing/threads.h"

namespace tarnwick::core::storage {
namespace {

using ::tarnwick::testing::TempDir;
using Clock = std::chrono::steady_clock;

std::optional<std::string> bytes_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ticket_text(char fill, size_t size) {
  std::string text = "---\nid: 0\ntitle: Crash\n---\n";
  while (text.size() < size) text += std::string(63, fill) + "\n";
  return text;
}

void sleep_for_ns(int64_t ns) {
  timespec pause{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  while (::nanosleep(&pause, &pause) != 0) {
  }
}

TEST(AtomicReplaceCrash, KilledWriterLeavesTheOldOrTheNewTicketEveryTime) {
  constexpr int kRounds = ::tarnwick::testing::kUnderThreadSanitizer ? 100 : 1000;
  TempDir dir;
  const auto folder = dir / "TW-1a";
  std::filesystem::create_directory(folder);
  const auto target = folder / "ticket.md";
  // Different lengths too, so a torn or truncated file cannot pass for either.
  const std::string old_text = ticket_text('o', 4096);
  const std::string new_text = ticket_text('n', 4500);
  const std::string old_hash = content_hash(old_text);

  // How long one replacement takes here, to spread the kills over it.
  ASSERT_TRUE(atomic_write("Saving ticket", target, old_text).ok());
  const auto started = Clock::now();
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(atomic_replace_with_seams(target, old_text, old_hash, {}).ok());
  }
  const int64_t span_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - started).count() / 5;

  const uint32_t seed = std::random_device{}();
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int64_t> delay(0, span_ns + span_ns / 4);
  int saw_old = 0;
  int saw_new = 0;
  int killed = 0;
  int leftovers = 0;

  for (int round = 0; round < kRounds; ++round) {
    std::array<int, 2> go{};
    ASSERT_EQ(::pipe(go.data()), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      char signal = 0;
      ::close(go[1]);
      if (::read(go[0], &signal, 1) != 1) ::_exit(2);
      const bool ok = atomic_replace_with_seams(target, new_text, old_hash, {}).ok();
      ::_exit(ok ? 0 : 1);
    }
    ::close(go[0]);
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    sleep_for_ns(delay(rng));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(go[1]);
    if (WIFSIGNALED(status)) {
      ++killed;
    } else {
      ASSERT_EQ(WEXITSTATUS(status), 0) << "round " << round << ": the replacement failed";
    }

    const std::optional<std::string> found = bytes_of(target);
    ASSERT_TRUE(found.has_value()) << "round " << round << ", seed " << seed << ": the ticket is missing";
    if (*found == old_text) {
      ++saw_old;
    } else if (*found == new_text) {
      ++saw_new;
      ASSERT_TRUE(atomic_write("Saving ticket", target, old_text).ok());
    } else {
      FAIL() << "round " << round << ", seed " << seed << ": the ticket holds " << found->size()
             << " bytes that are neither version";
    }
    // A killed write may leave its temporary file; the next round starts clean.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().filename() != "ticket.md") {
        ++leftovers;
        std::filesystem::remove(entry.path());
      }
    }
  }

  std::cout << "[ crash    ] " << kRounds << " rounds (seed " << seed << ", one write ~" << span_ns / 1000
            << " us): " << killed << " killed, ticket old " << saw_old << ", new " << saw_new << ", " << leftovers
            << " temporary files left by killed writers\n";
  EXPECT_GT(killed, 0) << "no kill landed inside a write; the test proved nothing";
}

}  // namespace
}  // namespace tarnwick::core::storage
