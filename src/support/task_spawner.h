// How work is handed to a task of the desktop's asynchronous runtime: a
// spawner starts `job` somewhere else and returns at once. A spawner that
// cannot run the job drops it (or throws); callers that wait for an answer
// hand the job the sending end of a reply channel (reply_channel.h), so that
// a dropped job wakes them with nothing.
#ifndef TARNWICK_SUPPORT_TASK_SPAWNER_H_
#define TARNWICK_SUPPORT_TASK_SPAWNER_H_

#include <functional>

namespace tarnwick::support {

using TaskSpawner = std::function<void(std::function<void()> job)>;

}  // namespace tarnwick::support

#endif  // TARNWICK_SUPPORT_TASK_SPAWNER_H_
