/*
 * Checks the once-a-day gate of StarCount with a clock moved by hand and a source that counts how
 * often it is asked. The clock and the source are shared with the StarCount under test, so a test
 * can advance time or change the source's behaviour between fetches. The table cases cover the day
 * boundary, the later tests a throwing source and two overlapping fetches.
 */
#include "github/star_count.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

namespace tarnwick::github {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

class FakeMonotonicClock final : public support::Clock {
 public:
  // The wall clock is not what the star count goes by.
  uint64_t now_ms() override { return 0; }
  steady_clock::time_point monotonic_now() override { return steady_clock::time_point(milliseconds(at_ms.load())); }
  std::atomic<int64_t> at_ms{1'000'000};
};

// Answers `answer` and counts its calls; `during` runs inside the call.
class CountingSource final : public StarSource {
 public:
  explicit CountingSource(std::optional<uint64_t> answer) : answer_(answer) {}
  std::optional<uint64_t> stars() override {
    ++calls;
    // Runs after the call is counted and before the answer, so a hook that blocks here keeps a
    // fetch in flight.
    if (during) during();
    if (throws) throw std::runtime_error("no count");
    return answer_;
  }
  std::atomic<int> calls{0};
  std::function<void()> during;
  bool throws = false;

 private:
  std::optional<uint64_t> answer_;
};

struct SecondFetchCase {
  const char* name;
  std::optional<uint64_t> first_answer;
  int64_t second_after_ms;
  int expected_calls;
  friend void PrintTo(const SecondFetchCase& c, std::ostream* os) { *os << c.name; }
};

class SecondFetchTest : public ::testing::TestWithParam<SecondFetchCase> {};

// Whatever the first attempt gave, the next request waits a whole day.
TEST_P(SecondFetchTest, AsksAgainOnlyADayAfterTheLastAttempt) {
  const SecondFetchCase& c = GetParam();
  auto clock = std::make_shared<FakeMonotonicClock>();
  auto source = std::make_shared<CountingSource>(c.first_answer);
  StarCount count(source, clock);
  EXPECT_EQ(count.fetch(), c.first_answer);
  // The first fetch recorded its attempt at 1,000,000 ms, so the interval is measured from there.
  clock->at_ms += c.second_after_ms;
  const std::optional<uint64_t> second = count.fetch();
  EXPECT_EQ(source->calls.load(), c.expected_calls);
  // Two calls mean the second fetch reached the source and repeats its answer. In the failure rows
  // both outcomes are none, so only the call count tells them apart.
  EXPECT_EQ(second, c.expected_calls == 2 ? c.first_answer : std::nullopt);
}

// Elapsed time is cut to whole seconds: 86,399,999 ms becomes 86,399 s, below 86,400, so the
// source is not asked; 86,400,000 ms is exactly 86,400 s and it is asked again.
INSTANTIATE_TEST_SUITE_P(Timeline, SecondFetchTest,
                         ::testing::Values(SecondFetchCase{"AMinuteLater", 12, 60'000, 1},
                                           SecondFetchCase{"JustUnderADay", 12, 86'399'999, 1},
                                           SecondFetchCase{"ADayLater", 12, 86'400'000, 2},
                                           SecondFetchCase{"AfterAFailureAMinuteLater", std::nullopt, 60'000, 1},
                                           SecondFetchCase{"AfterAFailureADayLater", std::nullopt, 86'400'000, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StarCountTest, ASourceThatThrowsGivesNoCount) {
  auto source = std::make_shared<CountingSource>(12);
  source->throws = true;
  StarCount count(source, std::make_shared<FakeMonotonicClock>());
  EXPECT_EQ(count.fetch(), std::nullopt);
  EXPECT_EQ(source->calls.load(), 1);
}

// The lock is not held while the source is asked: the second call does not
// wait for the first one's request, it answers none at once.
TEST(StarCountTest, TwoFetchesAtOnceMakeOneRequest) {
  auto source = std::make_shared<CountingSource>(12);
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  source->during = [&] {
    entered.set_value();
    released.wait();
  };
  StarCount count(source, std::make_shared<FakeMonotonicClock>());
  auto first = std::async(std::launch::async, [&] { return count.fetch(); });
  // Once this returns, the first fetch has recorded its attempt and is inside the source, so the
  // second surely comes later.
  entered.get_future().wait();
  auto second = std::async(std::launch::async, [&] { return count.fetch(); });
  const bool answered = second.wait_for(seconds(30)) == std::future_status::ready;
  // Released before the assertion, since a failed ASSERT_TRUE returns from the test and the
  // futures' destructors then wait for both threads; the first would never finish while the source
  // is blocked.
  release.set_value();
  ASSERT_TRUE(answered) << "the second fetch waited for the first";
  EXPECT_EQ(second.get(), std::nullopt);
  EXPECT_EQ(first.get(), 12u);
  EXPECT_EQ(source->calls.load(), 1);
}

}  // namespace
}  // namespace tarnwick::github
