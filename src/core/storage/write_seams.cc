/*
 * Swaps the thread's own seams for a scope's and back again, so scopes must end in reverse order
 * on their own thread.
 */
#include "core/storage/write_seams.h"

#include <utility>

namespace tarnwick::core::storage {
namespace {

thread_local WriteSeams thread_seams;

}  // namespace

WriteSeams current_write_seams() { return thread_seams; }

ScopedWriteSeams::ScopedWriteSeams(WriteSeams seams) : previous_(std::exchange(thread_seams, std::move(seams))) {}

ScopedWriteSeams::~ScopedWriteSeams() { thread_seams = std::move(previous_); }

}  // namespace tarnwick::core::storage
