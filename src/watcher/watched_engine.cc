#include "watcher/watched_engine.h"

#include <pthread.h>

#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "core/error/error.h"
#include "core/storage/project_paths.h"
#include "watcher/coalescer.h"
#include "watcher/engine_burst.h"
#include "watcher/inotify_source.h"
#include "watcher/logind_wake.h"
#include "watcher/signal_channel.h"

namespace tarnwick::watcher {

namespace {

// Where the coalescer thread is kept until the file watch that owns it is
// destroyed.
class FoldingThread {
 public:
  void adopt(std::thread thread) {
    std::lock_guard<std::mutex> lock(mutex_);
    thread_ = std::move(thread);
  }
  // Joins the thread, or lets it go when the caller is that thread.
  void finish() {
    std::thread thread;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      thread = std::move(thread_);
    }
    if (!thread.joinable()) return;
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();
    } else {
      thread.join();
    }
  }

 private:
  std::mutex mutex_;
  std::thread thread_;  // guarded by mutex_
};

class RoutedWatch final : public engine::FileWatch {
 public:
  RoutedWatch(std::unique_ptr<engine::FileWatch> inner, std::shared_ptr<FoldingThread> folding)
      : inner_(std::move(inner)), folding_(std::move(folding)) {}
  ~RoutedWatch() override {
    // The wake observation is gone by now, so dropping the file watch drops
    // the last sender and the coalescer sees the channel close.
    inner_.reset();
    folding_->finish();
  }

 private:
  std::unique_ptr<engine::FileWatch> inner_;
  std::shared_ptr<FoldingThread> folding_;
};

// Hands the inner source a sender of the channel instead of the engine's.
class RoutedFileEvents final : public engine::FileEventSource {
 public:
  RoutedFileEvents(std::shared_ptr<engine::FileEventSource> inner, std::shared_ptr<SignalChannel> channel,
                   std::shared_ptr<FoldingThread> folding)
      : inner_(std::move(inner)), channel_(std::move(channel)), folding_(std::move(folding)) {}

  Result<std::unique_ptr<engine::FileWatch>> watch(const std::filesystem::path& tickets_folder,
                                                   engine::SignalSender /*sender*/) override {
    TW_ASSIGN_OR_RETURN(std::unique_ptr<engine::FileWatch> inner,
                        inner_->watch(tickets_folder, channel_->make_sender()));
    return std::unique_ptr<engine::FileWatch>(std::make_unique<RoutedWatch>(std::move(inner), folding_));
  }

 private:
  std::shared_ptr<engine::FileEventSource> inner_;
  std::shared_ptr<SignalChannel> channel_;
  std::shared_ptr<FoldingThread> folding_;
};

class RoutedWake final : public engine::WakeSource {
 public:
  RoutedWake(std::shared_ptr<engine::WakeSource> inner, std::shared_ptr<SignalChannel> channel)
      : inner_(std::move(inner)), channel_(std::move(channel)) {}

  std::unique_ptr<engine::WakeObservation> observe(std::function<void()> /*on_wake*/) override {
    return inner_->observe([sender = channel_->make_sender()] { sender(engine::Wake{}); });
  }

 private:
  std::shared_ptr<engine::WakeSource> inner_;
  std::shared_ptr<SignalChannel> channel_;
};

bool is_existing_folder(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

void run_coalescer(const std::shared_ptr<SignalChannel>& channel, const std::filesystem::path& tickets_folder,
                   const std::weak_ptr<engine::ProjectEngine>& weak) {
  (void)pthread_setname_np(pthread_self(), std::string(kCoalescerThreadName).c_str());
  CoalescerHooks hooks;
  hooks.lock_engine = [weak]() -> std::shared_ptr<BurstTarget> {
    std::shared_ptr<engine::ProjectEngine> engine = weak.lock();
    if (!engine) return nullptr;
    return std::make_shared<EngineBurstTarget>(std::move(engine), BurstOptions{});
  };
  hooks.tickets_folder_exists = [tickets_folder] { return is_existing_folder(tickets_folder); };
  hooks.now = [] { return engine::MonotonicClock::now(); };
  Coalescer coalescer(tickets_folder, std::move(hooks), engine::MonotonicClock::now());
  while (!coalescer.ended()) {
    Received received = channel->receive_until(coalescer.next_deadline());
    const MonotonicInstant now = engine::MonotonicClock::now();
    if (auto* signal = std::get_if<engine::WatchSignal>(&received)) {
      coalescer.on_signal(*signal, now);
    } else if (std::holds_alternative<ReceiveTimedOut>(received)) {
      coalescer.on_tick(now);
    } else {
      coalescer.on_closed();
    }
  }
}

}  // namespace

Result<std::shared_ptr<engine::ProjectEngine>> start_watched_engine(core::model::ProjectReference entry,
                                                                    engine::EventSink sink,
                                                                    engine::EngineAdapters adapters) {
  auto channel = std::make_shared<SignalChannel>();
  auto folding = std::make_shared<FoldingThread>();
  std::shared_ptr<engine::FileEventSource> files =
      adapters.file_events ? adapters.file_events : std::make_shared<InotifyFileEvents>();
  std::shared_ptr<engine::WakeSource> wake = adapters.wake ? adapters.wake : std::make_shared<LogindWake>();
  adapters.file_events = std::make_shared<RoutedFileEvents>(std::move(files), channel, folding);
  adapters.wake = std::make_shared<RoutedWake>(std::move(wake), channel);

  TW_ASSIGN_OR_RETURN(
      std::shared_ptr<engine::ProjectEngine> engine,
      engine::ProjectEngine::start_with_adapter(std::move(entry), std::move(sink), std::move(adapters)));
  const std::filesystem::path tickets_folder = core::storage::tickets_folder_path(engine->root());
  try {
    std::weak_ptr<engine::ProjectEngine> weak = engine;
    folding->adopt(std::thread([channel, tickets_folder, weak] {
      try {
        run_coalescer(channel, tickets_folder, weak);
      } catch (...) {
        // Nothing thrown may end the process from this thread; the engine
        // then follows only its own writes until it is restarted.
      }
    }));
  } catch (const std::system_error& error) {
    // Dropping the engine stops its sources, so nothing waits on the
    // channel.
    engine.reset();
    return AppError(ErrorCode::kInternal, std::string("Starting watcher worker failed: ") + error.what(), false);
  }
  return engine;
}

}  // namespace tarnwick::watcher
