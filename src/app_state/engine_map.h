// EngineMap: the running project engines by project id.
//
// Generic over the engine so that the map's rules can be tested with a fake
// and the real engine plugs in through a Starter: a function that starts an
// engine for a registry entry (and gives it the one event sink every engine
// of the application shares, app_state.h). The map holds one counted
// reference per running engine; every command that uses an engine holds
// another for the length of its call, and an engine ends when its last
// reference goes.
//
// Threads: any thread may call any operation. A reader-writer lock guards
// the map; it is held for the lookup, the insert and the removal, never
// while an engine starts, so engines of different projects start side by
// side. Commands that find no engine for the same project at the same time
// start one engine between them: the first starts it and the others wait for
// its outcome. Removing an engine drops the map's reference under the write
// lock, so when that was the last one the engine's teardown runs there and
// other lookups wait for it. A removal during a start makes that start's
// engine serve only the command that started it; the next use starts anew.
#ifndef TARNWICK_APP_STATE_ENGINE_MAP_H_
#define TARNWICK_APP_STATE_ENGINE_MAP_H_

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/error/result.h"
#include "core/model/project_reference.h"
#include "support/writer_first_mutex.h"

namespace tarnwick::app_state {

template <typename Engine>
class EngineMap {
 public:
  using EnginePtr = std::shared_ptr<Engine>;
  using Starter = std::function<Result<EnginePtr>(const core::model::ProjectReference&)>;
  // Looks a project up in the registry ("Unknown project id: {}").
  using Finder = std::function<Result<core::model::ProjectReference>(std::string_view)>;

  explicit EngineMap(Starter starter) : starter_(std::move(starter)) {}
  EngineMap(const EngineMap&) = delete;
  EngineMap& operator=(const EngineMap&) = delete;

  // The project's running engine; when there is none, the project is looked
  // up with `find` and an engine started. A failed lookup or start records
  // nothing.
  Result<EnginePtr> engine(std::string_view id, const Finder& find) TW_EXCLUDES(mutex_) {
    if (EnginePtr running = lookup(id)) return running;

    std::shared_ptr<Start> start;
    bool starts_here = false;
    {
      support::WriterLock lock(mutex_);
      if (auto found = engines_.find(std::string(id)); found != engines_.end()) return found->second;
      auto& pending = starts_[std::string(id)];
      if (!pending) {
        pending = std::make_shared<Start>();
        starts_here = true;
      }
      start = pending;
    }
    if (!starts_here) return start->outcome.get();

    Result<EnginePtr> outcome = start_engine(id, find);
    {
      support::WriterLock lock(mutex_);
      auto pending = starts_.find(std::string(id));
      const bool current = pending != starts_.end() && pending->second == start;
      if (current) starts_.erase(pending);
      // A start that a removal overtook serves its own caller only.
      if (current && outcome.ok()) replace_locked(id, *outcome);
    }
    start->promise.set_value(outcome);
    return outcome;
  }

  // Drops the map's reference to the project's engine, if it has one.
  void drop(std::string_view id) TW_EXCLUDES(mutex_) {
    support::WriterLock lock(mutex_);
    starts_.erase(std::string(id));
    erase_engine(id, nullptr);
  }

  // As drop, but only when `engine` is still the project's engine: one
  // started meanwhile stays.
  void drop_engine(std::string_view id, const EnginePtr& engine) TW_EXCLUDES(mutex_) {
    support::WriterLock lock(mutex_);
    erase_engine(id, &engine);
  }

  // The running engine, or nullptr; starts nothing.
  EnginePtr lookup(std::string_view id) const TW_EXCLUDES(mutex_) {
    support::ReaderLock lock(mutex_);
    auto found = engines_.find(std::string(id));
    return found == engines_.end() ? nullptr : found->second;
  }

 private:
  // One start in progress: the commands that wait for it share its outcome.
  struct Start {
    std::promise<Result<EnginePtr>> promise;
    std::shared_future<Result<EnginePtr>> outcome = promise.get_future().share();
  };

  Result<EnginePtr> start_engine(std::string_view id, const Finder& find) TW_EXCLUDES(mutex_) {
    Result<core::model::ProjectReference> entry = find(id);
    if (!entry.ok()) return std::move(entry).error();
    // Commands may be waiting for this outcome: nothing may escape as an
    // exception and leave them waiting for ever.
    try {
      return starter_(*entry);
    } catch (const std::exception& e) {
      return AppError(ErrorCode::kInternal, std::string("Starting the project engine failed: ") + e.what(), false);
    } catch (...) {
      return AppError(ErrorCode::kInternal, "Starting the project engine failed.", false);
    }
  }

  // Erases the project's engine, or with `only`, only when that is still
  // the project's engine.
  void erase_engine(std::string_view id, const EnginePtr* only) TW_REQUIRES(mutex_) {
    auto found = engines_.find(std::string(id));
    if (found == engines_.end() || (only != nullptr && found->second != *only)) return;
    EnginePtr last = std::move(found->second);
    engines_.erase(found);
    last.reset();  // the engine's teardown, when this was the last reference, runs under the lock
  }

  void replace_locked(std::string_view id, EnginePtr engine) TW_REQUIRES(mutex_) {
    EnginePtr replaced = std::exchange(engines_[std::string(id)], std::move(engine));
    replaced.reset();
  }

  const Starter starter_;
  mutable support::WriterFirstMutex mutex_;
  std::unordered_map<std::string, EnginePtr> engines_ TW_GUARDED_BY(mutex_);
  std::unordered_map<std::string, std::shared_ptr<Start>> starts_ TW_GUARDED_BY(mutex_);
};

}  // namespace tarnwick::app_state

#endif  // TARNWICK_APP_STATE_ENGINE_MAP_H_
