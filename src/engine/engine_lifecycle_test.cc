// Starting and tearing down engines, and their full rebuilds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/blocking_pool.h"
#include "engine/engine_test_support.h"
#include "engine/project_engine.h"
#include "engine/project_watcher.h"
#include "testing/threads.h"

namespace tarnwick::engine {
namespace {

using namespace test_support;
using ::tarnwick::testing::HasCode;
using ::tarnwick::testing::HasContext;
using ::tarnwick::testing::HasMessage;
using ::tarnwick::testing::thread_count;
using ::tarnwick::testing::threads_named;
using ::tarnwick::testing::threads_named_reach;
using ::tarnwick::testing::threads_reach;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

class EngineLifecycleTest : public EngineFixture {};

std::string this_thread_name() {
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

// Appends what was released, in order, to a shared log.
class ReleaseLog {
 public:
  void add(std::string what) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(std::move(what));
  }
  std::vector<std::string> entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

struct Marker {
  std::shared_ptr<ReleaseLog> log;
  std::string name;
  ~Marker() { log->add(name); }
};

// The watch and the observation hold what they were given to call, as real
// sources do: the coalescer follows its channel until they let go.
class LoggedWatch final : public FileWatch {
 public:
  LoggedWatch(std::shared_ptr<ReleaseLog> log, SignalSender sender)
      : marker_{std::move(log), "file watch"}, sender_(std::move(sender)) {}

 private:
  Marker marker_;
  SignalSender sender_;
};

class LoggedFiles final : public FileEventSource {
 public:
  explicit LoggedFiles(std::shared_ptr<ReleaseLog> log, bool refuse = false) : log_(std::move(log)), refuse_(refuse) {}
  Result<std::unique_ptr<FileWatch>> watch(const std::filesystem::path&, SignalSender sender) override {
    if (refuse_) return AppError(ErrorCode::kIo, "No space left for watches");
    return std::unique_ptr<FileWatch>(std::make_unique<LoggedWatch>(log_, std::move(sender)));
  }

 private:
  std::shared_ptr<ReleaseLog> log_;
  bool refuse_;
};

class LoggedObservation final : public WakeObservation {
 public:
  LoggedObservation(std::shared_ptr<ReleaseLog> log, std::function<void()> woken)
      : marker_{std::move(log), "wake observer"}, woken_(std::move(woken)) {}

 private:
  Marker marker_;
  std::function<void()> woken_;
};

class LoggedWake final : public WakeSource {
 public:
  explicit LoggedWake(std::shared_ptr<ReleaseLog> log) : log_(std::move(log)) {}
  std::unique_ptr<WakeObservation> observe(std::function<void()> woken) override {
    return std::make_unique<LoggedObservation>(log_, std::move(woken));
  }

 private:
  std::shared_ptr<ReleaseLog> log_;
};

TEST_F(EngineLifecycleTest, TeardownStopsWakeThenFileWatchJoinsTheWorkersAndReleasesTheSinkLast) {
  auto log = std::make_shared<ReleaseLog>();
  auto sink_marker = std::make_shared<Marker>(log, "sink");
  EngineAdapters adapters = fixed_clock();
  adapters.file_events = std::make_shared<LoggedFiles>(log);
  adapters.wake = std::make_shared<LoggedWake>(log);
  auto engine = start_with_sink([sink_marker](const model::StreamEnvelope&) {}, std::move(adapters));
  sink_marker.reset();
  ASSERT_NE(engine, nullptr);
  // The engine's own threads, by name: a count of every thread of the
  // process also sees the sanitizer's and any still ending.
  EXPECT_TRUE(threads_named_reach(kBlockingWorkerPrefix, 2)) << threads_named(kBlockingWorkerPrefix);
  EXPECT_TRUE(threads_named_reach(kCoalescerThreadName, 1)) << threads_named(kCoalescerThreadName);
  engine.reset();
  EXPECT_THAT(log->entries(), ElementsAre("wake observer", "file watch", "sink"));
  // Joined: gone once the teardown returns (the listing may lag a moment).
  EXPECT_TRUE(threads_named_reach(kBlockingWorkerPrefix, 0, std::chrono::seconds(1))) << "the workers were not joined";
  EXPECT_TRUE(threads_named_reach(kCoalescerThreadName, 0, std::chrono::seconds(1))) << "the coalescer was not joined";
}

TEST_F(EngineLifecycleTest, AWatcherThatCannotStartFailsTheStartAndStopsTheWorkers) {
  const size_t before = thread_count();
  EngineAdapters adapters;
  adapters.file_events = std::make_shared<LoggedFiles>(std::make_shared<ReleaseLog>(), true);
  Result<std::shared_ptr<ProjectEngine>> engine =
      ProjectEngine::start_with_adapter(entry(), sink_.sink(), std::move(adapters));
  EXPECT_THAT(engine, HasCode(ErrorCode::kIo));
  const std::string tickets = (std::filesystem::canonical(root_) / ".tarnwick/tickets").string();
  EXPECT_THAT(engine, HasMessage("Watching " + tickets + " failed: No space left for watches"));
  EXPECT_TRUE(threads_reach(before));
}

// The watch is armed before the load reads the tickets. A project without
// its tickets folder is still refused by the load, with the load's own
// error even when no watch could be armed either, and what was armed goes
// with the engine: no coalescer ever follows it.
TEST_F(EngineLifecycleTest, AProjectTheLoadRefusesLeavesNoWatcher) {
  std::filesystem::remove_all(storage::tickets_folder_path(root_));
  for (const bool watch_refused : {false, true}) {
    SCOPED_TRACE(watch_refused ? "the watch refused too" : "the watch armed");
    auto log = std::make_shared<ReleaseLog>();
    EngineAdapters adapters = fixed_clock();
    adapters.file_events = std::make_shared<LoggedFiles>(log, watch_refused);
    adapters.wake = std::make_shared<LoggedWake>(log);
    Result<std::shared_ptr<ProjectEngine>> engine =
        ProjectEngine::start_with_adapter(entry(), sink_.sink(), std::move(adapters));
    EXPECT_THAT(engine, HasCode(ErrorCode::kInvalidProject));
    EXPECT_THAT(engine, HasMessage("Project is missing .tarnwick/tickets"));
    if (watch_refused) {
      EXPECT_THAT(log->entries(), IsEmpty());
    } else {
      EXPECT_THAT(log->entries(), ElementsAre("wake observer", "file watch"));
    }
    EXPECT_EQ(threads_named(kCoalescerThreadName), 0u);
    EXPECT_TRUE(threads_named_reach(kBlockingWorkerPrefix, 0, std::chrono::seconds(1)));
  }
  EXPECT_THAT(sink_.envelopes(), IsEmpty());
}

// The last reference is held by a background rebuild's job when the rest let
// go: the worker running it tears the engine down without joining itself.
TEST_F(EngineLifecycleTest, TheLastReferenceDroppedOnAWorkerTearsDownWithoutDeadlock) {
  const size_t before = thread_count();
  auto dropped = std::make_shared<std::promise<void>>();
  std::shared_future<void> users_gone = dropped->get_future().share();
  auto torn_down = std::make_shared<std::promise<std::string>>();
  std::future<std::string> teardown_thread = torn_down->get_future();
  struct Signal {
    std::shared_ptr<std::promise<std::string>> done;
    ~Signal() { done->set_value(this_thread_name()); }
  };
  auto signal = std::make_shared<Signal>(torn_down);
  auto entered = std::make_shared<std::promise<void>>();
  std::future<void> in_sink = entered->get_future();
  EventSink sink = [signal, users_gone, entered](const model::StreamEnvelope& envelope) {
    if (model::type_name(envelope.event) != "indexRebuilt") return;
    entered->set_value();
    users_gone.wait();
  };
  signal.reset();
  auto engine = start_with_sink(std::move(sink), fixed_clock());
  ASSERT_NE(engine, nullptr);

  ASSERT_THAT(engine->request_rebuild(model::RebuildReason::kManual), IsOk());
  ASSERT_EQ(in_sink.wait_for(10s), std::future_status::ready);
  engine.reset();  // the job's reference is now the last one
  dropped->set_value();

  ASSERT_EQ(teardown_thread.wait_for(10s), std::future_status::ready) << "teardown deadlocked";
  EXPECT_THAT(teardown_thread.get(), ::testing::StartsWith("tw-blocking-"));
  EXPECT_TRUE(threads_reach(before)) << "a worker did not end after the teardown";
}

// Whichever of the user and the queued rebuild lets go last tears the
// engine down; either way the sink is let go and every worker ends.
TEST_F(EngineLifecycleTest, TheLastUserLeavingWithQueuedWorkTearsDownCleanly) {
  const size_t before = thread_count();
  struct Released {
    std::shared_ptr<std::promise<void>> done = std::make_shared<std::promise<void>>();
    ~Released() { done->set_value(); }
  };
  for (int round = 0; round < 20; ++round) {
    auto released = std::make_shared<Released>();
    std::future<void> sink_released = released->done->get_future();
    EventSink recording = sink_.sink();
    auto engine =
        start_with_sink([recording, released](const model::StreamEnvelope& e) { recording(e); }, fixed_clock());
    released.reset();
    ASSERT_NE(engine, nullptr);
    ASSERT_THAT(engine->request_rebuild(model::RebuildReason::kManual), IsOk());
    engine.reset();
    ASSERT_EQ(sink_released.wait_for(10s), std::future_status::ready) << "round " << round;
  }
  EXPECT_TRUE(threads_reach(before));
}

TEST_F(EngineLifecycleTest, AManualRebuildReadsEverythingAndKeepsTheRegistryFields) {
  auto engine = start();
  engine->emit(model::TicketRemoved{"TW-9"});
  write_outside_ticket("Written by an agent");
  EXPECT_THAT(engine->snapshot().tickets, IsEmpty());

  Result<model::ProjectSnapshot> rebuilt = engine->rebuild(model::RebuildReason::kManual, true);
  ASSERT_THAT(rebuilt, IsOk());
  EXPECT_THAT(rebuilt->tickets, SizeIs(1));
  EXPECT_EQ(rebuilt->sequence, 1u) << "the number of the last event before the rows";
  EXPECT_TRUE(rebuilt->project.starred);
  EXPECT_EQ(rebuilt->project.order, 3u);
  EXPECT_EQ(rebuilt->project.root_path, engine->root().string());
  EXPECT_EQ(engine->project(), rebuilt->project);

  const auto envelopes = sink_.envelopes();
  ASSERT_THAT(envelopes, SizeIs(2));
  EXPECT_EQ(envelopes[1].sequence, 2u);
  const auto& event = std::get<model::IndexRebuilt>(envelopes[1].event);
  EXPECT_EQ(event.reason, model::RebuildReason::kManual);
  EXPECT_EQ(event.snapshot, *rebuilt);
}

// A project file that stopped reading must not empty the list: the rebuild
// answers its parse error, the rows and the entry stay, and nothing tells the
// front end the folder is gone (it is not, and no event would say it is back).
TEST_F(EngineLifecycleTest, ARebuildWhoseProjectFileDoesNotReadKeepsTheRows) {
  write_outside_ticket("Still here");
  auto engine = start();
  const model::ProjectReference before = engine->project();
  const uint64_t generation = engine->snapshot().generation;
  tarnwick::testing::write_file(storage::project_file_path(root_), "id: [unclosed");

  for (model::RebuildReason reason : {model::RebuildReason::kManual, model::RebuildReason::kRecovered}) {
    Result<model::ProjectSnapshot> rebuilt = engine->rebuild(reason, true);
    EXPECT_THAT(rebuilt, HasCode(ErrorCode::kInvalidProject));
    EXPECT_THAT(rebuilt, HasContext("path", storage::project_file_path(engine->root()).string()));
  }
  EXPECT_THAT(engine->snapshot().tickets, SizeIs(1));
  EXPECT_EQ(engine->snapshot().generation, generation);
  EXPECT_EQ(engine->project(), before);
  EXPECT_THAT(sink_.types(), IsEmpty());
}

TEST_F(EngineLifecycleTest, AProjectFolderThatIsGoneIsReportedByEveryRebuild) {
  auto engine = start();
  std::filesystem::rename(root_, dir_.path() / "moved");
  EXPECT_THAT(engine->rebuild(model::RebuildReason::kManual, true), HasCode(ErrorCode::kProjectUnavailable));
  Result<model::ProjectSnapshot> requested = engine->request_rebuild(model::RebuildReason::kResume);
  EXPECT_THAT(requested, HasCode(ErrorCode::kProjectUnavailable));
  EXPECT_THAT(requested, HasContext("path", engine->root().string()));
  EXPECT_THAT(sink_.types(), ElementsAre("projectUnavailable", "projectUnavailable"));
}

// Resume and overflow rebuilds closer than 140 ms to the previous resume or
// overflow rebuild are skipped; manual and recovered ones always run and do
// not move the mark.
TEST_F(EngineLifecycleTest, ResumeAndOverflowRebuildsAreThrottledOnTheMonotonicClock) {
  auto offset = std::make_shared<std::atomic<int64_t>>(0);
  const MonotonicInstant base = MonotonicClock::now();
  EngineAdapters adapters;
  adapters.clock =
      std::make_shared<FixedClock>([offset, base] { return base + std::chrono::nanoseconds(offset->load()); });
  auto engine = start(std::move(adapters));

  using R = model::RebuildReason;
  struct Step {
    int64_t at_ns;
    R reason;
    bool runs;
  };
  const std::vector<Step> timeline = {
      {0, R::kResume, true},
      {100'000'000, R::kResume, false},
      {120'000'000, R::kOverflow, false},
      {130'000'000, R::kManual, true},
      {135'000'000, R::kRecovered, true},
      {139'999'999, R::kOverflow, false},
      {140'000'000, R::kOverflow, true},
      {279'999'999, R::kResume, false},
      {280'000'000, R::kResume, true},
  };
  size_t expected_events = 0;
  for (const Step& step : timeline) {
    offset->store(step.at_ns);
    Result<model::ProjectSnapshot> answer = engine->rebuild(step.reason, true);
    ASSERT_THAT(answer, IsOk()) << step.at_ns;
    if (step.runs) ++expected_events;
    EXPECT_THAT(sink_.envelopes(), SizeIs(expected_events)) << "at " << step.at_ns << " ns";
  }
}

// While a background rebuild is pending, further requests fold into it and
// answer the current snapshot at once.
TEST_F(EngineLifecycleTest, RequestsWhileABackgroundRebuildIsPendingFoldIntoIt) {
  auto meeting = std::make_shared<Meeting>(3);  // two writes and the test
  EngineAdapters adapters = fixed_clock();
  std::atomic<bool> hold{true};
  adapters.before_write = [meeting, &hold](const model::TicketWrite&) {
    if (hold) meeting->arrive_and_wait();
  };
  auto engine = start(std::move(adapters));
  // Both workers held in writes, so the rebuild waits in the queue.
  std::vector<std::future<Result<model::WriteResult>>> writes;
  for (const char* title : {"One", "Two"}) {
    writes.push_back(std::async(std::launch::async, [&, title] {
      storage::NewTicket request;
      request.title = title;
      return engine->create_ticket(request);
    }));
  }
  ASSERT_TRUE(meeting->wait_for_arrivals(2));
  for (int i = 0; i < 3; ++i) {
    Result<model::ProjectSnapshot> answer = engine->request_rebuild(model::RebuildReason::kManual);
    ASSERT_THAT(answer, IsOk());
    EXPECT_THAT(answer->tickets, IsEmpty()) << "answered before the rebuild ran";
  }
  hold = false;
  meeting->arrive_and_wait();
  for (auto& write : writes) EXPECT_THAT(write.get(), IsOk());

  ASSERT_TRUE(sink_.wait_for("indexRebuilt", 1));
  std::this_thread::sleep_for(100ms);
  EXPECT_THAT(sink_.types(), ElementsAre("indexRebuilt")) << "folded requests ran a rebuild of their own";
}

}  // namespace
}  // namespace tarnwick::engine
