// The inotify source on real folders.
#include "watcher/inotify_source.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>

#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::watcher {
namespace {

using namespace std::chrono_literals;
using ::tarnwick::testing::HasCode;
using ::tarnwick::testing::IsOk;
using ::tarnwick::testing::write_file;

// Gathers what a watch sends. The sender runs on the watch's thread while the test thread waits
// and looks, so the list is touched only under the mutex. Signals pile up until clear(), so a wait
// also succeeds on one that arrived before it began.
class Signals {
 public:
  engine::SignalSender sender() {
    // The callable keeps a bare pointer to this object, which must therefore outlive the watch
    // that holds it.
    return [this](engine::WatchSignal signal) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        signals_.push_back(std::move(signal));
      }
      changed_.notify_all();
    };
  }
  // Waits until a file event names `path`.
  bool wait_for_path(const std::filesystem::path& path, std::chrono::milliseconds limit = 5s) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The list is checked before the first sleep, so a signal already stored returns at once;
    // false means the limit passed without a match.
    return changed_.wait_for(lock, limit, [&] { return names_locked(path); });
  }
  // Any FileEventError will do here, whatever its cause, so a test that waits for a particular
  // loss clears older signals first.
  bool wait_for_error(std::chrono::milliseconds limit = 5s) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      for (const auto& signal : signals_) {
        if (std::holds_alternative<engine::FileEventError>(signal)) return true;
      }
      return false;
    });
  }
  bool names(const std::filesystem::path& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return names_locked(path);
  }
  size_t size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return signals_.size();
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    signals_.clear();
  }

 private:
  // The caller must hold mutex_: it is not recursive, and the wait's predicate runs with it
  // locked. Paths are compared whole, so an event for "TW-1" does not count for "TW-1/ticket.md".
  bool names_locked(const std::filesystem::path& path) const {
    for (const auto& signal : signals_) {
      if (const auto* event = std::get_if<engine::FileEvent>(&signal)) {
        for (const auto& named : event->paths) {
          if (named == path) return true;
        }
      }
    }
    return false;
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<engine::WatchSignal> signals_;
};

class InotifySourceTest : public ::testing::Test {
 protected:
  // TW-1 exists before a watch starts, so its watch has to come from the first look at the folder,
  // not from a create event.
  void SetUp() override {
    std::filesystem::create_directories(tickets_ / "TW-1");
    write_file(tickets_ / "TW-1/ticket.md", "one");
  }

  std::unique_ptr<engine::FileWatch> start() {
    // The source is a temporary that is gone after this statement, so the returned watch has to
    // work without it.
    Result<std::unique_ptr<engine::FileWatch>> watch = InotifyFileEvents().watch(tickets_, signals_.sender());
    EXPECT_THAT(watch, IsOk());
    return watch.ok() ? std::move(*watch) : nullptr;
  }

  // Lets the reading thread catch up with what happened so far.
  void settle() { std::this_thread::sleep_for(150ms); }

  // dir_ must stay above tickets_, which is built from it. The tests keep their watches in local
  // variables, so those stop before signals_ is destroyed.
  tarnwick::testing::TempDir dir_;
  std::filesystem::path tickets_ = dir_ / "project/.tarnwick/tickets";
  Signals signals_;
};

TEST_F(InotifySourceTest, RefusesAFolderThatIsNotThere) {
  EXPECT_THAT(InotifyFileEvents().watch(dir_ / "missing", signals_.sender()), HasCode(ErrorCode::kIo));
}

TEST_F(InotifySourceTest, ReportsWritesButNotReads) {
  std::unique_ptr<engine::FileWatch> watch = start();
  write_file(tickets_ / "TW-1/ticket.md", "two");
  EXPECT_TRUE(signals_.wait_for_path(tickets_ / "TW-1/ticket.md"));
  // One write can raise several events. The late ones must arrive before the clear, or they would
  // be counted against the read below.
  settle();
  signals_.clear();
  EXPECT_EQ(tarnwick::testing::read_file(tickets_ / "TW-1/ticket.md"), "two");
  (void)std::filesystem::directory_iterator(tickets_ / "TW-1");
  settle();
  EXPECT_EQ(signals_.size(), 0u);
}

// A new ticket is a folder made under another name, filled, then renamed
// into place; its watch must follow it, and follow it again when renamed.
TEST_F(InotifySourceTest, FollowsTicketFoldersCreatedAndRenamed) {
  std::unique_ptr<engine::FileWatch> watch = start();
  std::filesystem::create_directory(tickets_ / ".claim");
  write_file(tickets_ / ".claim/ticket.md", "new");
  std::filesystem::rename(tickets_ / ".claim", tickets_ / "TW-2");
  EXPECT_TRUE(signals_.wait_for_path(tickets_ / "TW-2"));
  settle();

  write_file(tickets_ / "TW-2/ticket.md", "changed");
  EXPECT_TRUE(signals_.wait_for_path(tickets_ / "TW-2/ticket.md"));

  std::filesystem::rename(tickets_ / "TW-2", tickets_ / "TW-3");
  EXPECT_TRUE(signals_.wait_for_path(tickets_ / "TW-3"));
  settle();
  signals_.clear();
  write_file(tickets_ / "TW-3/ticket.md", "moved");
  EXPECT_TRUE(signals_.wait_for_path(tickets_ / "TW-3/ticket.md"));
  // An inotify watch stays with the folder itself through a rename, so a stale path kept for it
  // would show up here as TW-2. The clear above removed the genuine TW-2 event.
  EXPECT_FALSE(signals_.names(tickets_ / "TW-2/ticket.md"));

  std::filesystem::create_directory(tickets_ / "TW-4");
  write_file(tickets_ / "TW-4/ticket.md", "made in place");
  // Only the folder is awaited: the file may have landed before the folder's watch did, and then
  // no event names it.
  EXPECT_TRUE(signals_.wait_for_path(tickets_ / "TW-4"));
}

// Many folders are watched on several threads at once; every one of them
// must be, and a link to a folder must not be.
TEST_F(InotifySourceTest, WatchesEveryFolderOfALargeProjectAndNoLink) {
  constexpr int kFolders = 1500;
  // Starts at 2 because SetUp already made TW-1.
  for (int i = 2; i <= kFolders; ++i) std::filesystem::create_directory(tickets_ / ("TW-" + std::to_string(i)));
  std::filesystem::create_directory(dir_ / "elsewhere");
  std::filesystem::create_directory_symlink(dir_ / "elsewhere", tickets_ / "TW-link");
  std::unique_ptr<engine::FileWatch> watch = start();

  for (int i = 1; i <= kFolders; ++i) write_file(tickets_ / ("TW-" + std::to_string(i)) / "ticket.md", "written");
  write_file(dir_ / "elsewhere/ticket.md", "written");
  for (int i = 1; i <= kFolders; ++i) {
    const std::filesystem::path ticket = tickets_ / ("TW-" + std::to_string(i)) / "ticket.md";
    // Stops at the first folder missed; going on could cost 1500 waits of 5 s each, over two
    // hours.
    ASSERT_TRUE(signals_.wait_for_path(ticket)) << ticket;
  }
  settle();
  EXPECT_FALSE(signals_.names(tickets_ / "TW-link/ticket.md"));
}

TEST_F(InotifySourceTest, DoesNotWatchBelowTicketFolders) {
  std::filesystem::create_directories(tickets_ / "TW-1/attachments");
  std::unique_ptr<engine::FileWatch> watch = start();
  write_file(tickets_ / "TW-1/attachments/a.png", "png");
  settle();
  EXPECT_FALSE(signals_.names(tickets_ / "TW-1/attachments/a.png"));
}

TEST_F(InotifySourceTest, ReArmsARemovedAndRestoredTicketsFolder) {
  std::unique_ptr<engine::FileWatch> watch = start();
  const std::filesystem::path saved = dir_ / "saved";
  // The rename keeps the same folder alive under another name, so the watch must notice the move
  // itself and not wait for a deletion.
  std::filesystem::rename(tickets_, saved);
  EXPECT_TRUE(signals_.wait_for_path(tickets_));
  settle();
  signals_.clear();

  std::filesystem::rename(saved, tickets_);
  EXPECT_TRUE(signals_.wait_for_path(tickets_));
  // What happened while it was away went unseen.
  EXPECT_TRUE(signals_.wait_for_error());
  settle();
  write_file(tickets_ / "TW-1/ticket.md", "after");
  EXPECT_TRUE(signals_.wait_for_path(tickets_ / "TW-1/ticket.md"));

  // Deleted for good and made again from scratch, even with its parent.
  std::filesystem::remove_all(dir_ / "project/.tarnwick");
  EXPECT_TRUE(signals_.wait_for_path(tickets_));
  settle();
  signals_.clear();
  std::filesystem::create_directories(tickets_ / "TW-5");
  // 1500 ms is half a second more than the default retry_interval of 1000 ms, so a look falls
  // within the sleep and the new watches are armed before the write.
  std::this_thread::sleep_for(1500ms);  // the look-again interval while it is away
  write_file(tickets_ / "TW-5/ticket.md", "back");
  EXPECT_TRUE(signals_.wait_for_path(tickets_ / "TW-5/ticket.md"));
}

// A read or a wait on the instance that fails does not end the watch: the
// loss is reported (the coalescer answers it with an overflow rebuild) and
// later writes still come through.
TEST_F(InotifySourceTest, AFailedReadOrWaitIsReportedAndTheWatchGoesOn) {
  for (const bool fail_read : {true, false}) {
    SCOPED_TRACE(fail_read ? "read fails" : "poll fails");
    signals_.clear();
    // Shared because the callable is copied and runs on the reading thread while the test checks
    // the same flag at the end.
    auto failed = std::make_shared<std::atomic<bool>>(false);
    InotifyCalls calls;
    // Replaces the one-second pause before a new instance is made, so the test need not sit
    // through it.
    calls.retry_interval = 10ms;
    if (fail_read) {
      calls.read = [failed](int fd, void* buffer, size_t size) -> ssize_t {
        // exchange returns the old value: false on the first call, which fails, and true from then
        // on, which passes through to the system. So just one call fails.
        if (!failed->exchange(true)) {
          errno = EIO;
          return -1;
        }
        return ::read(fd, buffer, size);
      };
    } else {
      calls.poll = [failed](pollfd* fds, nfds_t count, int timeout) {
        if (!failed->exchange(true)) {
          errno = ENOMEM;
          return -1;
        }
        return ::poll(fds, count, timeout);
      };
    }
    Result<std::unique_ptr<engine::FileWatch>> watch = InotifyFileEvents(calls).watch(tickets_, signals_.sender());
    ASSERT_THAT(watch, IsOk());
    write_file(tickets_ / "TW-1/ticket.md", "lost in the failure, perhaps");
    // The error is sent only after the new instance is armed, so a write made after this wait must
    // be seen.
    ASSERT_TRUE(signals_.wait_for_error());
    EXPECT_TRUE(failed->load());
    write_file(tickets_ / "TW-1/ticket.md", "seen after it");
    EXPECT_TRUE(signals_.wait_for_path(tickets_ / "TW-1/ticket.md"));
  }
}

TEST_F(InotifySourceTest, NothingIsSentOnceTheWatchIsGone) {
  std::unique_ptr<engine::FileWatch> watch = start();
  // Destroying the watch joins its thread, so no send can still be under way when the write below
  // happens.
  watch.reset();
  write_file(tickets_ / "TW-1/ticket.md", "late");
  settle();
  EXPECT_EQ(signals_.size(), 0u);
}

// While the reading thread is held up, the kernel's queue fills and drops
// notifications; that loss must come through as an error, not silence.
TEST_F(InotifySourceTest, FullQueueIsReportedAsLostNotifications) {
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool released = false;
  bool lost = false;
  // Lets the reading thread go whatever happens below, so the watch can stop.
  struct Release {
    std::mutex& mutex;
    std::condition_variable& changed;
    bool& released;
    ~Release() {
      std::lock_guard<std::mutex> lock(mutex);
      released = true;
      changed.notify_all();
    }
  };
  Result<std::unique_ptr<engine::FileWatch>> watch =
      InotifyFileEvents().watch(tickets_, [&](engine::WatchSignal signal) {
        std::unique_lock<std::mutex> lock(mutex);
        if (const auto* error = std::get_if<engine::FileEventError>(&signal)) {
          // A vanished folder's "not found" is not a loss of notifications. Once set, lost stays
          // set whatever error follows.
          lost = lost || error->cause != std::errc::no_such_file_or_directory;
        }
        held = true;
        changed.notify_all();
        // Holds the reading thread inside its first signal. The wait gives up the mutex meanwhile,
        // and once released is true later signals pass straight through.
        changed.wait(lock, [&] { return released; });
      });
  ASSERT_THAT(watch, IsOk());
  // Declared after watch, so it is destroyed first. On an early return from a failed ASSERT the
  // sender is let go before the watch joins its thread; the other way round, the join would wait
  // forever.
  Release release{mutex, changed, released};
  write_file(tickets_ / "TW-1/ticket.md", "first");
  {
    std::unique_lock<std::mutex> lock(mutex);
    // Once held is set the thread is known to be stuck, so the events below stay in the kernel's
    // queue.
    ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return held; }));
  }
  // Alternating files, so the kernel cannot merge neighbouring events.
  const int a = ::open((tickets_ / "TW-1/a").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  const int b = ::open((tickets_ / "TW-1/b").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // 20000 writes outnumber the 16384 events that Linux queues per instance by default.
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(::write(i % 2 == 0 ? a : b, "x", 1), 1);
  ::close(a);
  ::close(b);
  {
    std::unique_lock<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
    // The overflow notice sits behind the events already queued, so the thread has to work through
    // those first; hence the longer limit.
    EXPECT_TRUE(changed.wait_for(lock, 10s, [&] { return lost; }));
  }
}

}  // namespace
}  // namespace tarnwick::watcher
