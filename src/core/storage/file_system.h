// The narrow file-system layer under the store's durable writes.
//
// Every operating-system effect of a write (creating the temporary file,
// writing, flushing, renaming, exchanging, removing, reading back, and the
// clock and the pauses of a writer waiting for a file to hold still) goes
// through a FileSystem, so that tests can wrap the real one and make the Nth
// call of a kind fail (FaultInjectingFileSystem). Each operation answers an
// empty std::error_code on success or the system error with its number kept;
// turning that into an AppError is the caller's job (AppError::io), so the
// action named to the user stays the caller's.
//
// system_file_system() is the platform's implementation (file_system_linux.cc
// here). It holds no state; any thread may use it at any time.
#ifndef TARNWICK_CORE_STORAGE_FILE_SYSTEM_H_
#define TARNWICK_CORE_STORAGE_FILE_SYSTEM_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace tarnwick::core::storage {

// Whether a read goes through a symbolic link in the last component.
enum class FinalLink { kFollow, kRefuse };

// A file's length and modification time, as one look at it saw them.
struct FileStamp {
  uint64_t length = 0;
  int64_t modified_ns = 0;  // since the epoch

  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// What one read of a whole file saw: its bytes, the file's stamp once it
// was opened and again once its last byte was read, the modification time
// of its folder after that, and when the file was made. A writer that saves
// the file in place meanwhile shows in the stamps; one that puts a whole
// file in place by a rename changes the folder at or after the file's last
// write, which follows right after the file was made.
struct FileRead {
  std::string bytes;
  FileStamp opened;
  FileStamp finished;
  int64_t folder_modified_ns = 0;
  // When the file was made, since the epoch; 0 when the file system does
  // not say. A file put in place whole was written right after it was made.
  int64_t born_ns = 0;
  // When the file's bytes or its name last changed (its change time) once
  // its last byte was read, since the epoch; 0 when not known.
  int64_t changed_ns = 0;
};

// One entry of a folder listing, as the listing itself reports it.
struct DirectoryEntry {
  enum class Kind { kDirectory, kRegularFile, kSymlink, kOther, kUnknown };
  std::string name;  // raw bytes, never "." or ".."
  Kind kind = Kind::kUnknown;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Creates `path` for writing only; fails with EEXIST when anything (even a
  // dangling link) is there. `mode` is reduced by the creation mask.
  virtual std::error_code create_new_file(const std::filesystem::path& path, mode_t mode, int* fd) = 0;
  // One write call: may write fewer bytes than asked, or fail with EINTR.
  virtual std::error_code write_some(int fd, std::string_view bytes, size_t* written) = 0;
  // One flush of a file or folder to the device; may fail with EINTR.
  virtual std::error_code sync(int fd) = 0;
  virtual std::error_code set_mode(int fd, mode_t mode) = 0;
  virtual std::error_code close(int fd) = 0;
  // Opens a folder for reading, to flush it.
  virtual std::error_code open_directory(const std::filesystem::path& path, int* fd) = 0;
  // The permission bits of `path`, following symbolic links.
  virtual std::error_code mode_of(const std::filesystem::path& path, mode_t* mode) = 0;
  // Plain rename: replaces an existing target.
  virtual std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Exchanges two existing entries of one volume in one atomic step.
  virtual std::error_code exchange(const std::filesystem::path& first, const std::filesystem::path& second) = 0;
  // Rename that fails with EEXIST (or ENOTEMPTY) instead of replacing
  // anything, an empty folder included.
  virtual std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Creates one folder (no parents); EEXIST when anything is there.
  virtual std::error_code make_directory(const std::filesystem::path& path, mode_t mode) = 0;
  // The entries of a folder, in no particular order. Symbolic links are
  // reported as such, never followed; an entry whose kind cannot be read is
  // kUnknown.
  virtual std::error_code list_directory(const std::filesystem::path& path, std::vector<DirectoryEntry>* entries) = 0;
  // Takes the writers' exclusive lock of the folder `path`, held until `fd`
  // is closed. Every writer of this system that takes it on the same folder,
  // in this process or another, waits for the others, but only for a few
  // seconds (kWritePatience, writers_lock.h): a lock still held then is
  // lock_busy_error(). Nobody but this system's own writers can hold it.
  virtual std::error_code lock_folder(const std::filesystem::path& path, int* fd) = 0;
  // As lock_folder, but the lock is shared and waited for only a moment
  // (kReadPatience): readers that take it wait for a writer holding the
  // exclusive one, and never for each other. A platform without shared
  // locks takes the exclusive one.
  virtual std::error_code lock_folder_shared(const std::filesystem::path& path, int* fd);
  // The names of the folders directly in `path` (links not followed) that
  // hold a regular file (not a link) named `file_name`, in no particular
  // order. An entry whose kind cannot be read is skipped; fails only when
  // `path` itself cannot be listed. This implementation lists every folder
  // with list_directory; a platform may answer it with one listing.
  virtual std::error_code list_folders_holding(const std::filesystem::path& path, std::string_view file_name,
                                               std::vector<std::string>* names);
  // Calls `visit` with the name of every folder directly in `path` (links
  // not followed; an entry whose kind cannot be read is skipped), in no
  // particular order; a name is valid during its call only. Fails only when
  // `path` cannot be listed, possibly after some calls. This implementation
  // goes through list_directory; the platform's reads the folder with a few
  // large reads and makes nothing per name, since every new ticket lists
  // the whole tickets folder.
  virtual std::error_code for_each_folder(const std::filesystem::path& path,
                                          const std::function<void(std::string_view name)>& visit);
  // Removes a file, or an empty folder.
  virtual std::error_code remove(const std::filesystem::path& path) = 0;
  // A handle of the folder `path` (closed with close) that names the folder
  // itself, wherever it is moved to: the temporary file of a write is made
  // and removed through it, so a rename of its folder meanwhile (a ticket
  // renumbered) cannot leave the file behind under a name nobody removes.
  // This implementation opens it with open_directory; the platform's opens
  // it for lookups only, which needs no right to read the folder.
  virtual std::error_code open_folder(const std::filesystem::path& path, int* folder);
  // create_new_file of `name` directly in the folder of handle `folder`,
  // which open_folder opened on `folder_path`. This implementation goes by
  // the path; the platform's by the handle.
  virtual std::error_code create_new_file_in(int folder, const std::filesystem::path& folder_path,
                                             std::string_view name, mode_t mode, int* fd);
  // remove of the file `name` directly in the folder of handle `folder`, as
  // create_new_file_in.
  virtual std::error_code remove_in(int folder, const std::filesystem::path& folder_path, std::string_view name);
  // remove of the empty folder `name` directly in the folder of handle
  // `folder`, as create_new_file_in: a folder made for a write that failed
  // is removed wherever its parent is by now.
  virtual std::error_code remove_folder_in(int folder, const std::filesystem::path& folder_path, std::string_view name);
  // Calls `visit` with the name and change time (of the file's entry or
  // content: a rename or an exchange changes it, setting the modification
  // time back does not) of every regular file directly in the folder of
  // handle `folder` (links not followed), as create_new_file_in; a name is
  // valid during its call only. Fails only when the folder cannot be
  // listed, possibly after some calls.
  virtual std::error_code for_each_file_in(
      int folder, const std::filesystem::path& folder_path,
      const std::function<void(std::string_view name, std::chrono::system_clock::time_point changed)>& visit);
  // The steps of a replacement after its folder is opened go through the
  // folder's handle, as create_new_file_in: a rename of the folder meanwhile
  // (a ticket renumbered) moves the write along with it instead of making a
  // step fail half-way. This implementation goes by the paths; the
  // platform's by the handle.
  //
  // read_file of `name` in the folder, with what the read saw (FileRead).
  virtual std::error_code read_file_in(int folder, const std::filesystem::path& folder_path, std::string_view name,
                                       FinalLink final_link, FileRead* read);
  // exchange of the entries `first` and `second` of the folder.
  virtual std::error_code exchange_in(int folder, const std::filesystem::path& folder_path, std::string_view first,
                                      std::string_view second);
  // rename of `from` to `to` in the folder, replacing `to`.
  virtual std::error_code rename_in(int folder, const std::filesystem::path& folder_path, std::string_view from,
                                    std::string_view to);
  // mode_of of `name` in the folder.
  virtual std::error_code mode_of_in(int folder, const std::filesystem::path& folder_path, std::string_view name,
                                     mode_t* mode);
  // open_directory of the folder itself, to flush it.
  virtual std::error_code open_directory_in(int folder, const std::filesystem::path& folder_path, int* fd);
  // lock_folder of the folder itself, wherever it is by now.
  virtual std::error_code lock_folder_in(int folder, const std::filesystem::path& folder_path, int* fd);
  // Whether the folder of handle `folder` is still the one at
  // `folder_path`: false once it was renamed away or something else stands
  // there.
  virtual bool is_folder_at(int folder, const std::filesystem::path& folder_path);

  // The wall clock the times of files are compared with, and a pause of the
  // calling thread: a writer that waits for a file to hold still waits
  // through these, so tests can run its waits on a clock of their own.
  virtual std::chrono::system_clock::time_point now();
  virtual void pause(std::chrono::milliseconds duration);
  // Reads a whole file, without following a final symbolic link and without
  // blocking on a FIFO; anything but a regular file is refused.
  virtual std::error_code read_file(const std::filesystem::path& path, std::string* bytes) = 0;
  // read_file of `relative` (a path below the folder of handle `folder`,
  // which open_folder opened on `folder_path`), into `bytes`, whose room is
  // used again: a reader of every ticket of a project makes one buffer, not
  // one per file. Unlike read_file_in it says nothing of what the read saw,
  // and so costs one look at what it opened and a read sized by it. This
  // implementation goes by the path; the platform's by the handle.
  virtual std::error_code read_file_below(int folder, const std::filesystem::path& folder_path,
                                          std::string_view relative, std::string* bytes);
};

// The real file system of this platform.
FileSystem& system_file_system();

// The modification time a stat call gave, on the system clock.
std::chrono::system_clock::time_point modification_time(const struct stat& seen);
// The change time a stat call gave, on the system clock.
std::chrono::system_clock::time_point change_time(const struct stat& seen);
// The length and modification time a stat call gave.
FileStamp stamp_of(const struct stat& seen);

// A handle of a folder that open_folder gave, closed through the same file
// system when it goes.
class FolderHandle {
 public:
  FolderHandle(FileSystem& fs, int fd) : fs_(&fs), fd_(fd) {}
  FolderHandle(FolderHandle&& other) noexcept : fs_(other.fs_), fd_(std::exchange(other.fd_, -1)) {}
  FolderHandle& operator=(FolderHandle&&) = delete;
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  ~FolderHandle() {
    if (fd_ >= 0) (void)fs_->close(fd_);
  }
  int fd() const { return fd_; }

 private:
  FileSystem* fs_;
  int fd_;
};

// Reads a whole regular file straight from the platform, without blocking on
// a FIFO; anything but a regular file is refused (EISDIR for a folder, EINVAL
// otherwise), and so is a final symbolic link under FinalLink::kRefuse (ELOOP).
// system_file_system().read_file is this with kRefuse; readers that must
// follow a link to the file use it directly.
std::error_code read_regular_file(const std::filesystem::path& path, FinalLink final_link, std::string* bytes);

// The error of a path that holds a NUL byte: the system would silently cut it
// there, so it never reaches a system call.
std::error_code nul_in_path_error();
bool holds_nul(const std::filesystem::path& path);

// Whether something is at the path once links are followed (a dangling link
// is nothing).
bool exists_following_links(const std::filesystem::path& path);

}  // namespace tarnwick::core::storage

#endif  // TARNWICK_CORE_STORAGE_FILE_SYSTEM_H_
