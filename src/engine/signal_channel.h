// SignalChannel: the unbounded queue on which the file watch and the wake
// observation hand their signals to the coalescer.
//
// Any number of senders, one receiver. Senders are SignalSender callables;
// copies of one share a single sending end, and the channel closes when the
// last copy of every sender made here is gone. The receiver still gets the
// signals queued before that, then learns that the channel is closed.
//
// Thread rules: senders may call from any thread and never wait (the queue
// has no bound, so a slow coalescer never holds up the file event thread);
// receive_until is for the one receiving thread.
#ifndef TARNWICK_ENGINE_SIGNAL_CHANNEL_H_
#define TARNWICK_ENGINE_SIGNAL_CHANNEL_H_

#include <condition_variable>
#include <deque>
#include <memory>
#include <optional>
#include <variant>

#include "engine/own_writes.h"
#include "engine/watch_sources.h"
#include "support/mutex.h"

namespace tarnwick::engine {

struct ReceiveTimedOut {};
struct ChannelClosed {};
using Received = std::variant<WatchSignal, ReceiveTimedOut, ChannelClosed>;

class SignalChannel {
 public:
  SignalChannel();

  // A new sending end. The channel stays open while any copy of any sender
  // lives; sends after the receiver is gone are dropped.
  SignalSender make_sender();

  // The next signal, waiting until `deadline` at most (steady clock).
  // Queued signals come first even once every sender is gone.
  Received receive_until(MonotonicInstant deadline);

  // Signals waiting, for tests.
  size_t queued() const;

 private:
  struct State {
    mutable support::Mutex mutex;
    std::condition_variable changed;
    std::deque<WatchSignal> queue TW_GUARDED_BY(mutex);
    size_t open_senders TW_GUARDED_BY(mutex) = 0;
  };
  class SendingEnd;

  std::shared_ptr<State> state_;
};

}  // namespace tarnwick::engine

#endif  // TARNWICK_ENGINE_SIGNAL_CHANNEL_H_
