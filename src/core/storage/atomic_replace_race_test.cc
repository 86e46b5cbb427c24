// Writers racing on one ticket, as threads of one process and as separate
// processes: every replacement that reports success must have displaced
// exactly the version it expected, so the successful writes form one chain
// from the first version to the last and no writer's bytes are ever replaced
// unseen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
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

// Root of the chain that expect_one_chain walks. Each text a writer produces contains " attempt ",
// so none can equal this one and lead the chain back to its start.
constexpr char kFirst[] = "version 0";

std::string read_or_empty(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One writer's attempts; each success is recorded as (seen, written).
// Anything but success or conflict is recorded as a problem.
void race(const std::filesystem::path& target, const std::string& name, int attempts,
          std::vector<std::pair<std::string, std::string>>* successes, std::vector<std::string>* problems) {
  for (int i = 0; i < attempts; ++i) {
    const std::string seen = read_or_empty(target);
    // Texts must be unique across writers and attempts, as in "thread 2 attempt 17", because
    // expect_one_chain identifies a version by its content alone.
    const std::string mine = name + " attempt " + std::to_string(i);
    // The expected hash comes from the bytes just read, so a write landing between that read and
    // this call must turn into a conflict. A lost attempt is not repeated; the next round reads
    // the file afresh.
    const Status replaced = atomic_replace_with_seams(target, mine, content_hash(seen), {});
    if (replaced.ok()) {
      successes->emplace_back(seen, mine);
    } else if (replaced.error().code() != ErrorCode::kConflict) {
      problems->push_back(replaced.error().message());
    }
  }
}

void expect_one_chain(const std::vector<std::pair<std::string, std::string>>& successes,
                      const std::filesystem::path& target) {
  std::map<std::string, std::string> successor;
  for (const auto& [seen, written] : successes) {
    // A second success with the same seen text finds its key taken, so both writers claim to have
    // replaced one version.
    EXPECT_TRUE(successor.emplace(seen, written).second) << "two writes both replaced " << seen;
  }
  std::string version = kFirst;
  size_t steps = 0;
  // With "version 0" leading to A and A to B there are two entries, and the walk takes two steps
  // and ends at B. The bound ends the walk if the links form a loop; the count is then one too
  // high and the next check fails.
  while (successor.count(version) != 0 && steps <= successor.size()) {
    version = successor[version];
    ++steps;
  }
  EXPECT_EQ(steps, successor.size()) << "a successful write was undone by another";
  EXPECT_EQ(read_or_empty(target), version);
  EXPECT_GT(successes.size(), 1u);
  EXPECT_THAT(test_support::entries_of(target.parent_path()), ::testing::ElementsAre("ticket.md"));
}

class AtomicReplaceRace : public ::testing::Test {
 protected:
  AtomicReplaceRace() : target_(dir_ / "TW-1a" / "ticket.md") { write_file(target_, kFirst); }

  TempDir dir_;
  std::filesystem::path target_;
};

TEST_F(AtomicReplaceRace, ThreadsOfOneProcess) {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> successes;  // guarded by mutex
  std::vector<std::string> problems;                           // guarded by mutex
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    // w is copied because the loop changes it while the threads run. Results gather in the
    // thread's own vectors and the lock is taken only after the last attempt, so it does not make
    // the racing writes take turns.
    writers.emplace_back([&, w] {
      std::vector<std::pair<std::string, std::string>> mine;
      std::vector<std::string> wrong;
      race(target_, "thread " + std::to_string(w), 150, &mine, &wrong);
      std::lock_guard lock(mutex);
      successes.insert(successes.end(), mine.begin(), mine.end());
      problems.insert(problems.end(), wrong.begin(), wrong.end());
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_THAT(problems, ::testing::IsEmpty());
  expect_one_chain(successes, target_);
}

TEST_F(AtomicReplaceRace, SeparateProcesses) {
  constexpr int kWriters = 3;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::vector<std::pair<std::string, std::string>> successes;
      std::vector<std::string> problems;
      race(target_, "process " + std::to_string(w), 120, &successes, &problems);
      // A forked child works on its own copy of memory, so its results travel back through a file.
      // That file lies beside the ticket folder, because expect_one_chain accepts nothing but
      // ticket.md inside it.
      std::ofstream out(dir_ / ("results-" + std::to_string(w)));
      for (const auto& [seen, written] : successes) out << seen << '\t' << written << '\n';
      for (const auto& problem : problems) out << "problem\t" << problem << '\n';
      // Closing first makes a failed flush show in the stream's state, and so in the exit code.
      // _exit then ends the child without running the destructors of the fixture it inherited.
      out.close();
      ::_exit(out ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<std::pair<std::string, std::string>> successes;
  for (int w = 0; w < kWriters; ++w) {
    std::istringstream lines(read_or_empty(dir_ / ("results-" + std::to_string(w))));
    std::string line;
    while (std::getline(lines, line)) {
      const size_t tab = line.find('\t');
      ASSERT_NE(tab, std::string::npos);
      ASSERT_NE(line.substr(0, tab), "problem") << line;
      successes.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
  }
  expect_one_chain(successes, target_);
}

}  // namespace
}  // namespace tarnwick::core::storage
