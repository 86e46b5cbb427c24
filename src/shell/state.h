// Typed shared state: one instance per type, registered by the setup hook and
// alive for the rest of the process. Commands reach a state by its type.
// Registering a type that is already there keeps the first instance.
// Registration happens on the main thread before any command is delivered;
// lookups may come from any thread.
#ifndef TARNWICK_SHELL_STATE_H_
#define TARNWICK_SHELL_STATE_H_

#include <memory>
#include <typeindex>
#include <unordered_map>

#include "support/mutex.h"

namespace tarnwick::shell {

class StateRegistry {
 public:
  // Returns false (and keeps the first instance) when T is already there.
  template <typename T>
  bool manage(std::shared_ptr<T> state) TW_EXCLUDES(mutex_) {
    support::MutexLock lock(mutex_);
    return states_.emplace(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(state))).second;
  }

  // The registered T, or null before the setup hook registered it.
  template <typename T>
  std::shared_ptr<T> get() const TW_EXCLUDES(mutex_) {
    support::MutexLock lock(mutex_);
    auto found = states_.find(std::type_index(typeid(T)));
    if (found == states_.end()) return nullptr;
    return std::static_pointer_cast<T>(found->second);
  }

  // Lets go of every state (the application quitting). A state still held
  // elsewhere lives on until its last holder lets go. Destructors run
  // outside the lock.
  void clear() TW_EXCLUDES(mutex_) {
    std::unordered_map<std::type_index, std::shared_ptr<void>> gone;
    {
      support::MutexLock lock(mutex_);
      gone.swap(states_);
    }
  }

 private:
  mutable support::Mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_ TW_GUARDED_BY(mutex_);
};

}  // namespace tarnwick::shell

#endif  // TARNWICK_SHELL_STATE_H_
