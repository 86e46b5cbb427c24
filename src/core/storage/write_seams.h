// The injection points of a ticket replacement, held per thread.
//
// Every thread starts with the default seams (no hook, exchange allowed) and
// nothing in the system changes them; tests do, through ScopedWriteSeams, on
// the thread that replaces. No caller carries them to another thread: the
// engine's write job (ProjectEngine::write_on_pool) runs on a pool worker and
// passes empty seams, so a test's ScopedWriteSeams never reaches the
// engine's writes (the engine's tests hold or fail them through its
// EngineAdapters: before_write, file_system). A caller that hands a
// replacement with seams to another thread takes current_write_seams()
// along and passes it explicitly.
#ifndef TARNWICK_CORE_STORAGE_WRITE_SEAMS_H_
#define TARNWICK_CORE_STORAGE_WRITE_SEAMS_H_

#include <filesystem>
#include <functional>
#include <memory>

namespace tarnwick::core::storage {

// Called with the target path; must be safe to call from any thread.
using WriteHook = std::function<void(const std::filesystem::path& target)>;

struct WriteSeams {
  // Called once, after the temporary file is durable and before the
  // exchange. Shared by every copy of the seams. Should it throw, the
  // temporary file is removed and the exception goes on to the caller.
  std::shared_ptr<const WriteHook> hook;
  // Refuse as on a volume that cannot exchange two files, touching nothing.
  bool swap_unsupported = false;
};

// A copy of the calling thread's seams.
WriteSeams current_write_seams();

// Sets the calling thread's seams for the life of the object, then puts the
// previous ones back.
class ScopedWriteSeams {
 public:
  explicit ScopedWriteSeams(WriteSeams seams);
  ~ScopedWriteSeams();
  ScopedWriteSeams(const ScopedWriteSeams&) = delete;
  ScopedWriteSeams& operator=(const ScopedWriteSeams&) = delete;

 private:
  WriteSeams previous_;
};

}  // namespace tarnwick::core::storage

#endif  // TARNWICK_CORE_STORAGE_WRITE_SEAMS_H_
