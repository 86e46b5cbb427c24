// The one queue from every thread to the main thread: work posted with
// post_to_main, and the messages (events, channel frames) bound for a page.
//
// Posting takes a short lock and never waits for the main thread; the wake
// function is called when the queue goes from empty to not empty (on the GTK
// side it adds an idle callback, which is safe from any thread). The main
// thread then drains it: jobs run in the order posted, and the messages of
// one page collected between two jobs go to that page as one batch, so a page
// gets its messages in order with one script evaluation per batch.
//
// Once closed (the application quitting), whatever is queued is dropped and
// later posts are dropped at once.
#ifndef TARNWICK_SHELL_MAIN_QUEUE_H_
#define TARNWICK_SHELL_MAIN_QUEUE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "support/mutex.h"

namespace tarnwick::shell {

class MainQueue {
 public:
  using Job = std::function<void()>;
  // Hands one batch, a JSON array of messages, to document `document` of
  // the page of `view`.
  using Deliver = std::function<void(std::uint64_t view, std::uint64_t document, std::string batch)>;

  explicit MainQueue(std::function<void()> wake);
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  // Any thread. False (and `job` destroyed on this thread) once closed.
  bool post(Job job);
  // Any thread. `message_json` must be one JSON value.
  bool post_message(std::uint64_t view, std::uint64_t document, std::string message_json);

  // Main thread: runs and delivers what was queued when it began; anything
  // posted meanwhile waits for the next drain (and wakes it).
  void drain(const Deliver& deliver);

  // Main thread: drops what is queued; later posts are dropped.
  void close();
  bool closed() const;

 private:
  struct Message {
    std::uint64_t view;
    std::uint64_t document;
    std::string json;
  };
  using Item = std::variant<Job, Message>;

  bool push(Item item);

  std::function<void()> wake_;
  mutable support::Mutex mutex_;
  std::vector<Item> items_ TW_GUARDED_BY(mutex_);
  bool closed_ TW_GUARDED_BY(mutex_) = false;
};

}  // namespace tarnwick::shell

#endif  // TARNWICK_SHELL_MAIN_QUEUE_H_
