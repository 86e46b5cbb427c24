// Work on the items of a large list spread over a few threads, for the
// commands that touch every ticket of a project. Small lists stay on the
// calling thread: starting threads costs more than they would save.
#ifndef TARNWICK_CLI_PARALLEL_H_
#define TARNWICK_CLI_PARALLEL_H_

#include <cstddef>
#include <functional>

namespace tarnwick::cli {

// Calls `work(i)` once for every i in [0, count), on up to 8 threads when
// count is at least `per_thread` times the number of threads used. Each
// index is handed out once; `work` must not throw, and calls for different
// indexes must not touch the same data. Returns when every call has
// returned. When `stop` becomes true no further indexes are handed out; the
// caller finds the ones left undone by their untouched results.
void for_each_index(size_t count, size_t per_thread, const std::function<void(size_t)>& work,
                    const std::function<bool()>& stop = nullptr);

}  // namespace tarnwick::cli

#endif  // TARNWICK_CLI_PARALLEL_H_
