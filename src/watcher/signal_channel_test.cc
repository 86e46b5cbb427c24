/*
 * Checks when a receiver gets a signal, a timeout or the close. Senders are copyable function
 * objects, and a channel counts as closed once they have all been dropped and the queue is
 * drained.
 */
#include "watcher/signal_channel.h"

#include <gtest/gtest.h>

#include <thread>

namespace tarnwick::watcher {
namespace {

using namespace std::chrono_literals;

engine::MonotonicInstant soon() { return engine::MonotonicClock::now() + 20ms; }

TEST(SignalChannel, ClosesOnlyWhenEveryCopyOfEverySenderIsGoneAndTheQueueIsEmpty) {
  SignalChannel channel;
  engine::SignalSender files = channel.make_sender();
  engine::SignalSender wake = channel.make_sender();
  engine::SignalSender copy = files;
  // Dropping the original leaves `copy` and `wake` alive, so the receive below runs into its
  // deadline instead of reporting a close.
  files = nullptr;
  EXPECT_TRUE(std::holds_alternative<ReceiveTimedOut>(channel.receive_until(soon())));

  copy(engine::Wake{});
  copy = nullptr;
  wake(engine::FileEvent{{"/t/TW-1"}});
  wake = nullptr;
  // Queued signals still come, in order, before the close.
  Received first = channel.receive_until(soon());
  ASSERT_TRUE(std::holds_alternative<engine::WatchSignal>(first));
  EXPECT_TRUE(std::holds_alternative<engine::Wake>(std::get<engine::WatchSignal>(first)));
  Received second = channel.receive_until(soon());
  ASSERT_TRUE(std::holds_alternative<engine::WatchSignal>(second));
  EXPECT_TRUE(std::holds_alternative<engine::FileEvent>(std::get<engine::WatchSignal>(second)));
  EXPECT_TRUE(std::holds_alternative<ChannelClosed>(channel.receive_until(soon())));
}

TEST(SignalChannel, AWaitingReceiverWakesForASignalFromAnotherThread) {
  SignalChannel channel;
  engine::SignalSender sender = channel.make_sender();
  std::thread other([&] {
    std::this_thread::sleep_for(10ms);
    sender(engine::Wake{});
  });
  // The deadline lies far beyond the sender's 10 ms delay, so receiving a signal means that the
  // wait took notice of the other thread.
  Received received = channel.receive_until(engine::MonotonicClock::now() + 10s);
  other.join();
  EXPECT_TRUE(std::holds_alternative<engine::WatchSignal>(received));
}

TEST(SignalChannel, SendingAfterTheReceiverIsGoneIsHarmless) {
  engine::SignalSender sender;
  {
    SignalChannel channel;
    sender = channel.make_sender();
  }
  // There is nothing to compare: the sender has outlived its channel, and the call only has to
  // return.
  sender(engine::Wake{});
}

}  // namespace
}  // namespace tarnwick::watcher
