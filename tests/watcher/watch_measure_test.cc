// Measurements of a watched engine, run by hand: set TARNWICK_WATCH_MEASURE
// to run them (they take over a minute). They print the latency from an
// outside write to its event and the engine's CPU time while a large
// project sits idle.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "watcher/watch_test_support.h"
#include "watcher/watched_engine.h"

namespace tarnwick::watcher {
namespace {

using namespace test_support;

// Both measurements write their tickets before the engine starts, so the initial load takes them
// in and the sink holds just what happens afterwards. Results are printed rather than held to a
// limit, so a slow machine does not fail a run by its figures alone.
bool measuring() { return std::getenv("TARNWICK_WATCH_MEASURE") != nullptr; }

// The clock adds up CPU time over all threads of the process, so the engine's background threads
// count, and so does the test's own. A reading of 2 s and 500,000,000 ns gives 2500.0.
double process_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

class WatchMeasureTest : public ProjectFixture {
 protected:
  void SetUp() override {
    // The skip returns from SetUp at once, so no project is set up and the test body does not run.
    if (!measuring()) GTEST_SKIP() << "set TARNWICK_WATCH_MEASURE to measure";
    ProjectFixture::SetUp();
  }

  std::shared_ptr<engine::ProjectEngine> start() {
    engine::EngineAdapters adapters;
    adapters.wake = std::make_shared<engine::SilentWake>();
    Result<std::shared_ptr<engine::ProjectEngine>> engine =
        start_watched_engine(entry(), sink_.sink(), std::move(adapters));
    EXPECT_THAT(engine, IsOk());
    return engine.ok() ? *engine : nullptr;
  }
};

TEST_F(WatchMeasureTest, LatencyFromAnOutsideWriteToItsEvent) {
  const std::string key = write_outside_ticket("Measured");
  std::shared_ptr<engine::ProjectEngine> engine = start();
  std::vector<double> latencies;
  for (int i = 0; i < 100; ++i) {
    const auto written = std::chrono::steady_clock::now();
    comment_from_outside(key, "Comment " + std::to_string(i));
    // The sink's count grows over the whole loop, so write 0 waits for 1 event and write 99 for
    // 100. Waiting here also keeps a write from merging with the next into one event.
    ASSERT_TRUE(sink_.wait_for("ticketChanged", static_cast<size_t>(i) + 1));
    // The clock started before the write, so the time to write the comment is part of the figure.
    latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - written).count());
    std::this_thread::sleep_for(20ms);
  }
  std::sort(latencies.begin(), latencies.end());
  // With 100 sorted values the median is the mean of the two middle ones, at indexes 49 and 50.
  std::cout << "latency ms over 100 writes: median " << (latencies[49] + latencies[50]) / 2 << ", min "
            << latencies.front() << ", max " << latencies.back() << "\n";
}

TEST_F(WatchMeasureTest, CpuTimeOfAnIdleProjectOfTenThousandTickets) {
  for (int i = 0; i < 10000; ++i) write_outside_ticket("Ticket " + std::to_string(i));
  std::shared_ptr<engine::ProjectEngine> engine = start();
  ASSERT_EQ(engine->snapshot().tickets.size(), 10000u);
  // Keeps work left over from the start out of the first reading.
  std::this_thread::sleep_for(3s);
  const double before = process_cpu_ms();
  std::this_thread::sleep_for(60s);
  // Over the 60 s, 600 ms would mean 1% of one core.
  const double used = process_cpu_ms() - before;
  std::cout << "CPU ms used by the process over 60 s idle with 10000 tickets: " << used << "\n";
  // An event would mean the project was not idle while measured.
  EXPECT_THAT(sink_.types(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace tarnwick::watcher
