#include "engine/signal_channel.h"

#include <gtest/gtest.h>

#include <thread>

namespace tarnwick::engine {
namespace {

using namespace std::chrono_literals;

MonotonicInstant soon() { return MonotonicClock::now() + 20ms; }

TEST(SignalChannel, ClosesOnlyWhenEveryCopyOfEverySenderIsGoneAndTheQueueIsEmpty) {
  SignalChannel channel;
  SignalSender files = channel.make_sender();
  SignalSender wake = channel.make_sender();
  SignalSender copy = files;
  files = nullptr;
  EXPECT_TRUE(std::holds_alternative<ReceiveTimedOut>(channel.receive_until(soon())));

  copy(Wake{});
  copy = nullptr;
  wake(FileEvent{{"/t/TW-1"}});
  wake = nullptr;
  // Queued signals still come, in order, before the close.
  Received first = channel.receive_until(soon());
  ASSERT_TRUE(std::holds_alternative<WatchSignal>(first));
  EXPECT_TRUE(std::holds_alternative<Wake>(std::get<WatchSignal>(first)));
  Received second = channel.receive_until(soon());
  ASSERT_TRUE(std::holds_alternative<WatchSignal>(second));
  EXPECT_TRUE(std::holds_alternative<FileEvent>(std::get<WatchSignal>(second)));
  EXPECT_TRUE(std::holds_alternative<ChannelClosed>(channel.receive_until(soon())));
}

TEST(SignalChannel, AWaitingReceiverWakesForASignalFromAnotherThread) {
  SignalChannel channel;
  SignalSender sender = channel.make_sender();
  std::thread other([&] {
    std::this_thread::sleep_for(10ms);
    sender(Wake{});
  });
  Received received = channel.receive_until(MonotonicClock::now() + 10s);
  other.join();
  EXPECT_TRUE(std::holds_alternative<WatchSignal>(received));
}

// The file event thread may send after the engine dropped its channel. The
// queue and its lock live as long as a sender does, so the send writes into
// state that is still there, and the signal goes with the last sender: were
// it freed with the channel, the sanitized passes would report the write
// (and the release of the sender's copies) as a use after free.
TEST(SignalChannel, ASendAfterTheChannelIsGoneWritesOnlyIntoStateTheSenderKeeps) {
  SignalSender sender;
  {
    SignalChannel channel;
    sender = channel.make_sender();
  }
  sender(Wake{});
  SignalSender copy = sender;
  sender = nullptr;
  copy(FileEvent{{"/t/TW-1"}});
}

}  // namespace
}  // namespace tarnwick::engine
