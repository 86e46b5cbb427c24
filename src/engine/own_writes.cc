/*
 * Keeps a per-path list of written hashes that a write enters through record and leaves through
 * claim, forget or expiry. All methods share one map under one mutex, and none leaves an empty
 * list behind. Time moves nothing by itself: expired entries go only when claim runs.
 */
#include "engine/own_writes.h"

#include <algorithm>

#include "support/mutex.h"

namespace tarnwick::engine {

void OwnWrites::record(const std::filesystem::path& path, std::string_view hash, MonotonicInstant now) {
  support::MutexLock lock(mutex_);
  entries_[path.native()].push_back(Entry{std::string(hash), now + kOwnWriteLifetime});
}

void OwnWrites::forget(const std::filesystem::path& path, std::string_view hash) {
  support::MutexLock lock(mutex_);
  auto found = entries_.find(path.native());
  if (found == entries_.end()) return;
  std::erase_if(found->second, [&](const Entry& entry) { return entry.hash == hash; });
  if (found->second.empty()) entries_.erase(found);
}

bool OwnWrites::claim(const std::filesystem::path& path, std::string_view hash, MonotonicInstant now) {
  support::MutexLock lock(mutex_);
  // Sweeping the whole map also frees paths that are never claimed themselves. Erasing yields the
  // next iterator, so the loop header must not advance it again.
  for (auto it = entries_.begin(); it != entries_.end();) {
    std::erase_if(it->second, [&](const Entry& entry) { return entry.expires <= now; });
    it = it->second.empty() ? entries_.erase(it) : std::next(it);
  }
  auto found = entries_.find(path.native());
  if (found == entries_.end()) return false;
  std::vector<Entry>& list = found->second;
  auto match = std::find_if(list.begin(), list.end(), [&](const Entry& entry) { return entry.hash == hash; });
  if (match == list.end()) return false;
  // The end is one past the match, so claiming b from a, b, c leaves only c.
  list.erase(list.begin(), std::next(match));
  // This ends the life of `list`, which refers into the map.
  if (list.empty()) entries_.erase(found);
  return true;
}

bool OwnWrites::contains(const std::filesystem::path& path, std::string_view hash) const {
  support::MutexLock lock(mutex_);
  auto found = entries_.find(path.native());
  if (found == entries_.end()) return false;
  return std::any_of(found->second.begin(), found->second.end(),
                     [&](const Entry& entry) { return entry.hash == hash; });
}

std::vector<std::string> OwnWrites::hashes(const std::filesystem::path& path) const {
  support::MutexLock lock(mutex_);
  std::vector<std::string> out;
  auto found = entries_.find(path.native());
  if (found == entries_.end()) return out;
  for (const Entry& entry : found->second) out.push_back(entry.hash);
  return out;
}

size_t OwnWrites::path_count() const {
  support::MutexLock lock(mutex_);
  // Paths whose entries have all expired still count until the next claim.
  return entries_.size();
}

}  // namespace tarnwick::engine
