// Reading a file whole for a write to build on, once nobody is still writing
// it.
//
// This system's writers put a file in place whole, by a rename or an
// exchange. An editor that saves in place (opens the file with truncation and
// writes it in pieces) leaves a part of it there for a while, and a write
// built on that part would make it the file, the rest of the editor's save
// going into the displaced file. A read sees a file in that state when:
//   - its length or modification time changed while it was read, or the
//     bytes read are not as many as its length;
//   - it was written in place less than kStillFor ago: modified after its
//     folder last changed (a file renamed into place changes its folder at
//     or after its last write, one written in place does not), or more than
//     kStillFor after it was made (a file put in place whole was written
//     right after it was made), or last changed by a write to its bytes more
//     than a clock tick after it was made (a rename moves the change time
//     past the last write, so a file put in place whole and not written
//     since has a later change time; this still tells a save in place in a
//     folder that keeps changing, soon after the file was put there), or
//     empty (no writer of this system leaves an empty file).
// Such a file is read again once it has held still for kStillFor; one still
// being written after kStillPatience is refused with being_written_error. So
// an editor's pause of less than kStillFor between two writes is waited out,
// a file this system wrote costs the read nothing but the looks at the file
// and its folder, and one saved in place less than kStillFor ago waits until
// it is that old.
//
// No state; any thread. The clock and the pauses are the file system's, so
// tests run the waits on a clock of their own.
#ifndef TARNWICK_CORE_STORAGE_STILL_FILE_H_
#define TARNWICK_CORE_STORAGE_STILL_FILE_H_

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "core/error/error.h"
#include "core/storage/file_system.h"

namespace tarnwick::core::storage {

inline constexpr std::chrono::milliseconds kStillFor{250};
inline constexpr std::chrono::milliseconds kStillPatience{2000};
// Longer than a tick of the coarsest clock file times are taken from, so a
// file made and written within one tick is not taken for one written later.
inline constexpr std::chrono::milliseconds kClockTick{20};

// How long to wait before what `read` saw can be built on, judged at `now`:
// zero when it can be.
std::chrono::milliseconds time_until_still(const FileRead& read, std::chrono::system_clock::time_point now);

// The error code of a file still being written after kStillPatience.
std::error_code being_written_code();

// The bytes of the file `name` in the folder of handle `folder` (read as
// FileSystem::read_file_in reads it), read again until they can be built
// on; being_written_code() when they could not be within kStillPatience,
// else the read's own error.
std::error_code read_still_file_in(FileSystem& fs, int folder, const std::filesystem::path& folder_path,
                                   std::string_view name, FinalLink final_link, std::string* bytes);
// The same for the file at `path`, through a handle of its folder.
std::error_code read_still_file(FileSystem& fs, const std::filesystem::path& path, FinalLink final_link,
                                std::string* bytes);

// The refusal of a read or a write when `path` was still being written:
// "{name} was being written; try again", conflict, recoverable, context
// path.
AppError being_written_error(const std::filesystem::path& path);

// AppError::io of `action` for `path`, or being_written_error when `error`
// is being_written_code().
AppError still_read_error(std::string_view action, const std::filesystem::path& path, const std::error_code& error);

}  // namespace tarnwick::core::storage

#endif  // TARNWICK_CORE_STORAGE_STILL_FILE_H_
