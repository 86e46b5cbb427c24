/*
 * Passes signals through a queue under one mutex, beside a count of sending ends. The receiver
 * wakes for a signal or for a count of zero. Channel and sending ends share the state, so the last
 * holder frees it.
 */
#include "engine/signal_channel.h"

#include <utility>

#include "support/mutex.h"

namespace tarnwick::engine {

// One sending end, shared by the copies of a SignalSender; its destruction is
// what closes the channel once it was the last.
class SignalChannel::SendingEnd {
 public:
  explicit SendingEnd(std::shared_ptr<State> state) : state_(std::move(state)) {
    support::MutexLock lock(state_->mutex);
    ++state_->open_senders;
  }
  ~SendingEnd() {
    {
      support::MutexLock lock(state_->mutex);
      --state_->open_senders;
    }
    // Notified after unlocking, so the woken receiver need not wait for this lock; state_ outlives
    // the destructor's body.
    state_->changed.notify_all();
  }
  SendingEnd(const SendingEnd&) = delete;
  SendingEnd& operator=(const SendingEnd&) = delete;

  void send(WatchSignal signal) {
    {
      support::MutexLock lock(state_->mutex);
      state_->queue.push_back(std::move(signal));
    }
    state_->changed.notify_one();
  }

 private:
  std::shared_ptr<State> state_;
};

SignalChannel::SignalChannel() : state_(std::make_shared<State>()) {}

SignalSender SignalChannel::make_sender() {
  // Copies of the callable share this end, so the count rises once per call here, not per copy.
  auto end = std::make_shared<SendingEnd>(state_);
  return [end](WatchSignal signal) { end->send(std::move(signal)); };
}

Received SignalChannel::receive_until(MonotonicInstant deadline) {
  support::MutexLock lock(state_->mutex);
  // The count is also zero before the first make_sender, so an unused channel reads as closed at
  // once.
  const auto ready = [&]() TW_REQUIRES(state_->mutex) { return !state_->queue.empty() || state_->open_senders == 0; };
  if (!lock.wait_until(state_->changed, deadline, ready)) return ReceiveTimedOut{};
  if (!state_->queue.empty()) {
    WatchSignal signal = std::move(state_->queue.front());
    state_->queue.pop_front();
    return signal;
  }
  return ChannelClosed{};
}

size_t SignalChannel::queued() const {
  support::MutexLock lock(state_->mutex);
  return state_->queue.size();
}

}  // namespace tarnwick::engine
