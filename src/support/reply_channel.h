// The one-value channel on which a job running elsewhere answers the caller
// that waits for it.
//
// A caller makes a channel, gives its sending end to the job and waits on
// the receiving end. The sending end closes the channel when it goes away,
// so a job that is dropped unrun, or that ends without answering, wakes its
// caller with nothing instead of leaving it waiting for ever. A caller that
// stops waiting (receive_for ran out) simply drops its end: the job's later
// answer lands in the channel and goes away with it.
//
// Thread rules: the sender and the receiver may live on different threads;
// the channel's own mutex guards its state. It holds at most one value, so a
// send never waits.
#ifndef TARNWICK_SUPPORT_REPLY_CHANNEL_H_
#define TARNWICK_SUPPORT_REPLY_CHANNEL_H_

#include <chrono>
#include <condition_variable>
#include <memory>
#include <optional>
#include <utility>

#include "support/mutex.h"

namespace tarnwick::support {

template <typename T>
class ReplyChannel {
 public:
  // Keeps the first value; later sends and sends after close are dropped.
  void send(T value) {
    {
      MutexLock lock(mutex_);
      if (closed_ || value_.has_value()) return;
      value_.emplace(std::move(value));
    }
    ready_.notify_all();
  }

  void close() {
    {
      MutexLock lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

  // Waits without a time limit for the value; none when the channel closed
  // without one.
  std::optional<T> receive() {
    MutexLock lock(mutex_);
    lock.wait(ready_, [this]() TW_REQUIRES(mutex_) { return closed_ || value_.has_value(); });
    return std::exchange(value_, std::nullopt);
  }

  // Waits at most `limit` (on the steady clock) for the value; none when
  // the time ran out or the channel closed without one.
  template <typename Rep, typename Period>
  std::optional<T> receive_for(std::chrono::duration<Rep, Period> limit) {
    MutexLock lock(mutex_);
    lock.wait_for(ready_, limit, [this]() TW_REQUIRES(mutex_) { return closed_ || value_.has_value(); });
    return std::exchange(value_, std::nullopt);
  }

 private:
  Mutex mutex_;
  std::condition_variable ready_;
  std::optional<T> value_ TW_GUARDED_BY(mutex_);
  bool closed_ TW_GUARDED_BY(mutex_) = false;
};

// The sending end: sends at most once, and closes the channel when it is
// destroyed.
template <typename T>
class ReplySender {
 public:
  explicit ReplySender(std::shared_ptr<ReplyChannel<T>> channel) : channel_(std::move(channel)) {}
  ~ReplySender() {
    if (channel_) channel_->close();
  }
  ReplySender(const ReplySender&) = delete;
  ReplySender& operator=(const ReplySender&) = delete;

  void send(T value) {
    if (channel_) channel_->send(std::move(value));
  }

 private:
  std::shared_ptr<ReplyChannel<T>> channel_;
};

}  // namespace tarnwick::support

#endif  // TARNWICK_SUPPORT_REPLY_CHANNEL_H_
