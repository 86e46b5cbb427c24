// Timelines of the coalescer on a fake clock: each case schedules signals
// (and changes of the tickets folder's existence) at fixed milliseconds and
// lists what the engine is asked to do, and when.
#include "engine/coalescer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick::engine {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
namespace model = core::model;

// The coalescer under test is given this same path, so the signals built below lie inside its
// tickets folder. Whether the folder exists is answered by a hook.
const std::filesystem::path kTickets = "/p/.tarnwick/tickets";

WatchSignal file(const std::string& relative) { return FileEvent{{kTickets / relative}}; }
WatchSignal tickets_itself() { return FileEvent{{kTickets}}; }
// The error code decides the outcome: this one leads to a diagnostic and an overflow rebuild,
// while the code in vanished() leads to no engine action.
WatchSignal lost() { return FileEventError{std::make_error_code(std::errc::no_buffer_space), "overflow"}; }
WatchSignal vanished() { return FileEventError{std::make_error_code(std::errc::no_such_file_or_directory), "gone"}; }

// Entries must be in ascending order of ms, because run() walks them with one index and looks only
// at the next one.
struct At {
  int ms;
  WatchSignal signal;
};

// A folder change: from `ms` on, the tickets folder exists or not.
struct FolderAt {
  int ms;
  bool exists;
};

// The trailing fields have defaults so that most cases can leave them out; a case that needs a
// later one, such as close_at_ms, has to spell out those before it.
struct Timeline {
  // Becomes part of the gtest test name, so it must be unique in the suite and hold only letters,
  // digits and underscores.
  std::string name;
  std::vector<At> signals;
  std::vector<FolderAt> folder;
  // Last millisecond that is played. A deadline after it is not ticked, so with 1000 here the idle
  // check due at 2140 leaves no trace in the log.
  int until_ms;
  std::vector<std::string> expected;  // "<ms> <action>"
  int work_ms = 0;                    // how long each action takes
  // From this time on lock_engine gives null; a negative value keeps the engine for the whole
  // timeline, and 0 means it is gone from the start.
  int engine_gone_at_ms = -1;
  int close_at_ms = -1;
};

// Uses the enum's numeric value as an index, so the word table has to stay in the order of the
// enumerators.
std::string reason_word(model::RebuildReason reason) {
  return std::string(model::kRebuildReasonWords[static_cast<size_t>(reason)]);
}

// Declared early because the target holds a reference to the harness while the harness creates
// targets; the target's methods are defined once Harness is complete.
class Harness;

class RecordingTarget final : public BurstTarget {
 public:
  explicit RecordingTarget(Harness& harness) : harness_(harness) {}
  void rebuild(model::RebuildReason reason) override;
  void report_unavailable() override;
  void process_burst(const ChangedFiles& changed, MonotonicInstant start) override;

 private:
  Harness& harness_;
};

// Owns the fake clock and the log. Time moves only when run() jumps to the next signal or
// deadline, or when record() adds the length of an action, so no case really waits.
class Harness {
 public:
  explicit Harness(const Timeline& timeline) : timeline_(timeline) {}

  MonotonicInstant at(int ms) const { return MonotonicInstant{} + std::chrono::milliseconds(ms); }
  int ms(MonotonicInstant instant) const {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(instant - MonotonicInstant{}).count());
  }

  bool folder_exists() const {
    bool exists = true;
    // Later entries override earlier ones, so the list must be in time order. With {1000, false}
    // and {5000, true}, the folder exists at 500, is missing at 2000 and is back at 6000.
    for (const FolderAt& change : timeline_.folder) {
      if (change.ms <= ms(now_)) exists = change.exists;
    }
    return exists;
  }

  void record(const std::string& action) {
    // The time is logged before the work is added, so a line shows when an action began. A burst
    // at 140 with 500 ms of work leaves the clock at 640, and the next idle check falls at 2640.
    log_.push_back(std::to_string(ms(now_)) + " " + action);
    now_ += std::chrono::milliseconds(timeline_.work_ms);
  }

  // Drives the coalescer like its thread: waits until the next signal or
  // the deadline, whichever comes first (a signal at the deadline is seen
  // after the wait expired).
  std::vector<std::string> run() {
    CoalescerHooks hooks;
    hooks.lock_engine = [this]() -> std::shared_ptr<BurstTarget> {
      if (timeline_.engine_gone_at_ms >= 0 && ms(now_) >= timeline_.engine_gone_at_ms) return nullptr;
      // Each lock makes a fresh target that only points back to the harness, so the log outlives
      // it when the coalescer lets its reference go.
      return std::make_shared<RecordingTarget>(*this);
    };
    hooks.tickets_folder_exists = [this] { return folder_exists(); };
    hooks.now = [this] { return now_; };
    // Unlike engine actions, these lines carry no time, and expected lists them without one.
    hooks.diagnostic = [this](std::string_view message) { log_.push_back("diagnostic " + std::string(message)); };
    Coalescer coalescer(kTickets, std::move(hooks), now_);
    size_t next = 0;
    while (!coalescer.ended() && ms(now_) <= timeline_.until_ms) {
      const MonotonicInstant deadline = coalescer.next_deadline();
      const bool closing = timeline_.close_at_ms >= 0;
      // Strictly before the deadline: a signal at 140 with the deadline at 140 lets the tick close
      // the first burst, then opens a new one at 140, which closes at 280.
      if (next < timeline_.signals.size() && at(timeline_.signals[next].ms) < deadline) {
        // A close at the same millisecond as a signal comes first, so that signal is not
        // delivered.
        if (closing && timeline_.close_at_ms <= timeline_.signals[next].ms) break;
        // Work may already have carried the clock past the signal's scheduled time; taking the
        // later of the two keeps time from running backwards.
        now_ = std::max(now_, at(timeline_.signals[next].ms));
        coalescer.on_signal(timeline_.signals[next++].signal, now_);
        // The signal may have moved the deadline, so it is read again before the next step is
        // chosen.
        continue;
      }
      if (closing && at(timeline_.close_at_ms) < deadline) break;
      now_ = deadline;
      if (ms(now_) > timeline_.until_ms) break;
      coalescer.on_tick(now_);
    }
    if (timeline_.close_at_ms >= 0 && !coalescer.ended()) {
      now_ = at(timeline_.close_at_ms);
      coalescer.on_closed();
      log_.push_back(std::to_string(timeline_.close_at_ms) + " closed");
    }
    // Logged only without a scheduled close, so this line means that the coalescer ended by
    // itself, as it does when the engine is gone.
    if (coalescer.ended() && timeline_.close_at_ms < 0) log_.push_back(std::to_string(ms(now_)) + " ended");
    return log_;
  }

  MonotonicInstant now_{};

 private:
  const Timeline& timeline_;
  std::vector<std::string> log_;
};

void RecordingTarget::rebuild(model::RebuildReason reason) { harness_.record("rebuild " + reason_word(reason)); }
void RecordingTarget::report_unavailable() { harness_.record("unavailable"); }
void RecordingTarget::process_burst(const ChangedFiles& changed, MonotonicInstant start) {
  // The line names the burst's start, then the parent folder of each changed path with its count:
  // two signals for TW-1 and one for TW-2 give "burst@0 TW-1x2 TW-2x1". Entries follow the
  // iteration order of the map, which the expected lines depend on.
  std::string text = "burst@" + std::to_string(harness_.ms(start));
  for (const auto& [path, count] : changed) {
    text += " " + path.parent_path().filename().string() + "x" + std::to_string(count);
  }
  harness_.record(text);
}

// gtest finds this through argument-dependent lookup and prints the name on a failure instead of
// the raw bytes of the struct.
void PrintTo(const Timeline& timeline, std::ostream* out) { *out << timeline.name; }

class CoalescerTimeline : public ::testing::TestWithParam<Timeline> {};

TEST_P(CoalescerTimeline, ActsAtTheRightMoments) {
  const Timeline& timeline = GetParam();
  Harness harness(timeline);
  // Compares the whole log in order, so an extra, missing or misplaced action fails the case; an
  // empty expected list asserts that nothing happened.
  EXPECT_THAT(harness.run(), ElementsAreArray(timeline.expected));
}

// Both ends are included: 0 to 1500 gives 16 signals, of which the ten up to 900 fall in the first
// burst and the other six in the second.
std::vector<At> every_100ms(int from, int to, const std::string& relative) {
  std::vector<At> signals;
  for (int ms = from; ms <= to; ms += 100) signals.push_back({ms, file(relative)});
  return signals;
}

// Appends without sorting, so the signals in more must come later than those in first.
std::vector<At> with(std::vector<At> first, const std::vector<At>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

// Where the folder went or came back, the burst's own files leave no line: the signal for TW-1 at
// 2500 ends as "2640 rebuild recovered" alone. Checks that find no change are silent too, so the
// folder missing from 1000 to 5000 is reported at 2000, passed over at 4000 and recovered at 6000.
INSTANTIATE_TEST_SUITE_P(
    Timing, CoalescerTimeline,
    ::testing::Values(
        Timeline{"OneWriteClosesAfterQuietWait", {{0, file("TW-1/ticket.md")}}, {}, 1000, {"140 burst@0 TW-1x1"}},
        Timeline{"EachSignalRestartsTheQuietWait",
                 {{0, file("TW-1/ticket.md")}, {100, file("TW-1/ticket.md")}, {239, file("TW-2")}},
                 {},
                 1000,
                 {"379 burst@0 TW-1x2 TW-2x1"}},
        Timeline{"SignalJustAfterTheQuietWaitStartsANewBurst",
                 {{0, file("TW-1/ticket.md")}, {140, file("TW-1/ticket.md")}},
                 {},
                 1000,
                 {"140 burst@0 TW-1x1", "280 burst@140 TW-1x1"}},
        // Signals every 100 ms: the one at 900 ms finds the burst at the
        // limit and closes it at once.
        Timeline{"BurstLimitClosesRightAfterTheNextSignal",
                 every_100ms(0, 1500, "TW-1/ticket.md"),
                 {},
                 1700,
                 {"900 burst@0 TW-1x10", "1640 burst@1000 TW-1x6"}},
        // The last signal before the limit still gets its full quiet wait.
        Timeline{"QuietWaitRunsPastTheLimit",
                 with(every_100ms(0, 800, "TW-1"), {{850, file("TW-1")}}),
                 {},
                 1500,
                 {"990 burst@0 TW-1x10"}},
        Timeline{"SignalPastTheLimitClosesAtOnce",
                 with(every_100ms(0, 800, "TW-1"), {{850, file("TW-1")}, {980, file("TW-2")}}),
                 {},
                 1500,
                 {"980 burst@0 TW-1x10 TW-2x1"}},
        Timeline{"WakeAsksForAResumeRebuild", {{0, Wake{}}}, {}, 1000, {"140 rebuild resume"}},
        Timeline{"LostNotificationsAskForAnOverflowRebuild",
                 {{0, lost()}, {10, file("TW-3/ticket.md")}},
                 {},
                 1000,
                 {"diagnostic watcher overflow or dropped filesystem events; rebuilding index", "150 rebuild overflow",
                  "150 burst@0 TW-3x1"}},
        Timeline{"VanishedPathIsIgnored", {{0, vanished()}}, {}, 1000, {}},
        Timeline{"OtherPathsMakeAnEmptyBurst",
                 {{0, file("TW-1/attachments/a.png")}, {5, file("not a key/ticket.md")}},
                 {},
                 1000,
                 {}},
        Timeline{"IdleCheckReportsAVanishedFolderOnce",
                 {},
                 {{1000, false}, {5000, true}},
                 8500,
                 {"2000 unavailable", "6000 rebuild recovered"}},
        Timeline{"BurstOnTheTicketsFolderReportsItGone",
                 {{0, tickets_itself()}, {30, file("TW-1")}},
                 {{0, false}},
                 2100,
                 {"170 unavailable"}},
        Timeline{"BurstOnTheTicketsFolderStillThereIsApplied",
                 {{0, tickets_itself()}, {30, file("TW-1")}},
                 {},
                 1000,
                 {"170 burst@0 TW-1x1"}},
        Timeline{"BurstWhileUnavailableRecoversWhenTheFolderIsBack",
                 {{2500, file("TW-1")}},
                 {{0, false}, {2400, true}},
                 3000,
                 {"2000 unavailable", "2640 rebuild recovered"}},
        Timeline{
            "BurstWhileStillUnavailableDoesNothing", {{2500, file("TW-1")}}, {{0, false}}, 5000, {"2000 unavailable"}},
        // The idle wait counts from the end of the work, not its start.
        Timeline{"IdleWaitStartsAfterTheWork",
                 {{0, file("TW-1")}},
                 {{1000, false}},
                 3000,
                 {"140 burst@0 TW-1x1", "2640 unavailable"},
                 500},
        Timeline{"EngineGoneAtTheIdleCheckEnds", {}, {}, 5000, {"2000 ended"}, 0, 0},
        Timeline{"EngineGoneAtTheBurstEndsWithoutActing", {{0, Wake{}}}, {}, 5000, {"140 ended"}, 0, 100},
        Timeline{"ClosedWhileCollectingDropsTheBurst", {{0, file("TW-1")}}, {}, 5000, {"100 closed"}, 0, -1, 100}),
    [](const ::testing::TestParamInfo<Timeline>& info) { return info.param.name; });

TEST(Coalescer, EarlyTickDoesNothing) {
  int checks = 0;
  CoalescerHooks hooks;
  // idle_check begins by locking the engine, so a count of zero proves that the tick at 1999, one
  // millisecond before the deadline, did not reach it.
  hooks.lock_engine = [&]() -> std::shared_ptr<BurstTarget> {
    ++checks;
    return nullptr;
  };
  hooks.tickets_folder_exists = [] { return true; };
  hooks.now = [] { return MonotonicInstant{}; };
  Coalescer coalescer(kTickets, std::move(hooks), MonotonicInstant{});
  EXPECT_EQ(coalescer.next_deadline(), MonotonicInstant{} + kIdleWait);
  coalescer.on_tick(MonotonicInstant{} + std::chrono::milliseconds(1999));
  EXPECT_EQ(checks, 0);
  EXPECT_EQ(coalescer.phase(), Coalescer::Phase::kWaiting);
}

// Something thrown while the coalescer works does not end it, whichever of
// the engine's actions threw: the diagnostic line is printed, an overflow
// rebuild follows after the quiet wait, and later signals are followed as
// before.
TEST(RunCoalescer, AThrowIsPrintedAndReArmsWithAnOverflowRebuild) {
  struct Case {
    const char* name;
    WatchSignal first;
    std::vector<std::string> expected;
  };
  // In both cases the first action is due at 140 and throws, which sets a new deadline at 280 for
  // the overflow rebuild. The signal at 500 then closes at 640 as usual. TW-1 does not show up
  // again, since its burst was dropped.
  const std::vector<Case> cases = {
      {"a burst that throws",
       file("TW-1/ticket.md"),
       {"140 diagnostic watcher failed (boom); rebuilding index", "280 rebuild overflow", "640 burst TW-2"}},
      {"a rebuild that throws",
       Wake{},
       {"140 diagnostic watcher failed (boom); rebuilding index", "280 rebuild overflow", "640 burst TW-2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MonotonicInstant now{};
    auto ms = [&] {
      return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now - MonotonicInstant{}).count());
    };
    std::vector<std::string> log;
    // Lives outside Target because each lock creates a new one; kept inside, the flag would start
    // afresh and every action would throw.
    bool thrown = false;
    class Target final : public BurstTarget {
     public:
      explicit Target(std::function<void(const std::string&)> act) : act_(std::move(act)) {}
      void rebuild(model::RebuildReason reason) override { act_("rebuild " + reason_word(reason)); }
      void report_unavailable() override { act_("unavailable"); }
      void process_burst(const ChangedFiles& changed, MonotonicInstant) override {
        // Reading the first entry is valid because apply_burst does not pass on an empty map, and
        // only one path changes per burst here.
        act_("burst " + changed.begin()->first.parent_path().filename().string());
      }

     private:
      std::function<void(const std::string&)> act_;
    };
    CoalescerHooks hooks;
    hooks.lock_engine = [&]() -> std::shared_ptr<BurstTarget> {
      return std::make_shared<Target>([&](const std::string& action) {
        if (!thrown) {
          thrown = true;
          // Thrown before the action is logged, so the failed one shows up only through its
          // diagnostic line.
          throw std::runtime_error("boom");
        }
        log.push_back(ms() + " " + action);
      });
    };
    hooks.tickets_folder_exists = [] { return true; };
    hooks.now = [&] { return now; };
    hooks.diagnostic = [&](std::string_view message) { log.push_back(ms() + " diagnostic " + std::string(message)); };
    Coalescer coalescer(kTickets, std::move(hooks), now);

    // The signals as the channel would deliver them; it closes at 1000 ms.
    std::vector<std::pair<int, WatchSignal>> script = {{0, c.first}, {500, file("TW-2/ticket.md")}};
    size_t next = 0;
    const ReceiveUntil receive = [&](MonotonicInstant deadline) -> Received {
      const int at_ms = next < script.size() ? script[next].first : 1000;
      const MonotonicInstant at = MonotonicInstant{} + std::chrono::milliseconds(at_ms);
      // After the last signal the channel closes at 1000, but only if no deadline comes first: the
      // wait until 640 still times out, and the next one, until 2640, gets the close. Without it
      // run_coalescer would not return.
      if (next == script.size() && at < deadline) return ChannelClosed{};
      if (at >= deadline) {
        // The clock moves to the deadline before returning, because run_coalescer reads it right
        // after and on_tick ignores a time before the deadline.
        now = deadline;
        return ReceiveTimedOut{};
      }
      now = at;
      return script[next++].second;
    };
    run_coalescer(coalescer, receive, [&] { return now; });
    EXPECT_TRUE(coalescer.ended());
    EXPECT_THAT(log, ElementsAreArray(c.expected));
  }
}

}  // namespace
}  // namespace tarnwick::engine
