// Work on the items of a large list spread over a few threads, for the
// places that touch every ticket of a project at once (an index rebuild, the
// command line listing and its output). Small lists stay on the calling
// thread: starting threads costs more than they would save.
//
// Starting a thread can fail (the process or the system is out of threads or
// memory). That never ends the process: the work is shared among the threads
// that did start, or done on the calling thread alone, and the outcome is the
// same. Something thrown by the work on a helper thread is caught there, no
// further items are handed out, and the first such exception is thrown again
// on the calling thread once every helper has been joined.
#ifndef TARNWICK_SUPPORT_PARALLEL_H_
#define TARNWICK_SUPPORT_PARALLEL_H_

#include <cstddef>
#include <functional>
#include <thread>

namespace tarnwick::support {

// No more threads than this, whatever the machine has.
inline constexpr unsigned kMaxSpreadThreads = 8;

// Starts a thread running `body`, throwing std::system_error when it cannot,
// as std::thread does. Tests pass one that refuses on purpose.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

struct SpreadOptions {
  // A helper thread is worth starting for every this many items.
  size_t per_thread = 1;
  // At most this many threads, the calling one included; 0: one per core.
  // Either way no more than kMaxSpreadThreads.
  unsigned max_threads = 0;
  // When it answers true no further items are handed out; the caller finds
  // the ones left undone by their untouched results.
  std::function<bool()> stop;
  // Empty: std::thread.
  ThreadStarter start_thread;
};

// Calls `work(i)` once for every i in [0, count), the calling thread taking
// its share. Calls for different indexes may run at once and must not touch
// the same data. Returns when every call has returned; the joins publish what
// the calls wrote.
void for_each_index(size_t count, const std::function<void(size_t)>& work, const SpreadOptions& options = {});

}  // namespace tarnwick::support

#endif  // TARNWICK_SUPPORT_PARALLEL_H_
