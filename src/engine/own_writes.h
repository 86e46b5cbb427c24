// OwnWrites: the engine's record of the ticket files it has just written,
// so that the watcher can tell the file notifications of those writes from
// changes made by someone else.
//
// Each write is remembered by the content hash of the text written, per
// ticket file path, for five seconds. A path's entries stay in the order they
// were recorded, oldest first; a path without entries is dropped from the
// map.
//
// Thread rules: every method takes the record's own mutex and holds it only
// for the map work; nothing here touches the disk. The clock is the caller's
// (a steady clock's instant), so tests pass their own.
#ifndef TARNWICK_ENGINE_OWN_WRITES_H_
#define TARNWICK_ENGINE_OWN_WRITES_H_

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/mutex.h"

namespace tarnwick::engine {

using MonotonicClock = std::chrono::steady_clock;
using MonotonicInstant = MonotonicClock::time_point;

// How long an own write is recognised.
inline constexpr std::chrono::seconds kOwnWriteLifetime{5};

class OwnWrites {
 public:
  struct Entry {
    std::string hash;
    MonotonicInstant expires;
  };

  // Remembers that the engine is writing `hash` to `path` at `now`.
  void record(const std::filesystem::path& path, std::string_view hash, MonotonicInstant now);

  // Forgets every entry of `path` carrying `hash` (the write failed); other
  // writes of the path stay.
  void forget(const std::filesystem::path& path, std::string_view hash);

  // Whether the file now at `path` with content `hash` is one of the engine's
  // own writes. First drops the expired entries of every path (expires not
  // after `now`); then, when the oldest entry of `path` with that hash is
  // found, removes it with every older entry of the path and answers true.
  bool claim(const std::filesystem::path& path, std::string_view hash, MonotonicInstant now);

  // Whether a write of `hash` to `path` is recorded (expired or not), without
  // claiming it.
  bool contains(const std::filesystem::path& path, std::string_view hash) const;

  // The hashes still recorded for `path`, oldest first.
  std::vector<std::string> hashes(const std::filesystem::path& path) const;

  // The number of paths with entries.
  size_t path_count() const;

 private:
  mutable support::Mutex mutex_;
  std::unordered_map<std::string, std::vector<Entry>> entries_ TW_GUARDED_BY(mutex_);  // by path text
};

}  // namespace tarnwick::engine

#endif  // TARNWICK_ENGINE_OWN_WRITES_H_
