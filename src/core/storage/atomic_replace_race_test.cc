// Writers racing on one ticket: every replacement that reports success must
// have displaced exactly the version it expected, so the successful writes
// form one chain from the first version to the last and no writer's bytes
// are ever replaced unseen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/storage/atomic_write.h"
#include "core/storage/content_hash.h"
#include "core/storage/storage_test_support.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::core::storage {
namespace {

using ::tarnwick::testing::TempDir;
using ::tarnwick::testing::write_file;

std::string read_or_empty(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AtomicReplaceRace, SuccessfulWritesFormOneChainAndConflictsChangeNothing) {
  constexpr int kWriters = 4;
  constexpr int kAttempts = 150;
  TempDir dir;
  std::filesystem::create_directory(dir / "TW-1a");
  const auto target = dir / "TW-1a" / "ticket.md";
  write_file(target, "version 0\n");

  std::mutex mutex;
  std::map<std::string, std::string> successor;  // guarded by mutex: version -> the version written over it
  std::vector<std::string> problems;             // guarded by mutex
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kAttempts; ++i) {
        const std::string seen = read_or_empty(target);
        const std::string mine = "writer " + std::to_string(w) + " attempt " + std::to_string(i) + "\n";
        const Status replaced = atomic_replace_with_seams(target, mine, content_hash(seen), {});
        std::lock_guard lock(mutex);
        if (replaced.ok()) {
          if (!successor.emplace(seen, mine).second) {
            problems.push_back("both " + successor[seen] + " and " + mine + " replaced " + seen);
          }
        } else if (replaced.error().code() != ErrorCode::kConflict) {
          problems.push_back(replaced.error().message());
        }
      }
    });
  }
  for (auto& writer : writers) writer.join();

  EXPECT_THAT(problems, ::testing::IsEmpty());
  // Walk the chain from the first version: it must reach the final bytes
  // and pass through every successful write.
  std::string version = "version 0\n";
  size_t steps = 0;
  while (successor.count(version) != 0 && steps <= successor.size()) {
    version = successor[version];
    ++steps;
  }
  EXPECT_EQ(steps, successor.size());
  EXPECT_EQ(read_or_empty(target), version);
  EXPECT_THAT(test_support::entries_of(dir / "TW-1a"), ::testing::ElementsAre("ticket.md"));
}

}  // namespace
}  // namespace tarnwick::core::storage
