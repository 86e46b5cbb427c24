#include "bundle_replace/unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bundle_replace/elf_target.h"
#include "bundle_replace/entry_path.h"
#include "bundle_replace/step.h"
#include "support/unique_fd.h"

namespace tarnwick::bundle_replace {
namespace {

constexpr std::string_view kNotGzip = "invalid gzip header";
constexpr std::string_view kEmptyArchive = "the archive is empty";
constexpr std::string_view kNoInfoPlist = "the archive's bundle has no Info.plist";
constexpr std::string_view kNoExecutable = "the archive's bundle has no executable";
constexpr std::string_view kOtherMachine = "the archive's bundle has an executable built for another machine: ";
constexpr std::string_view kUnknownMachine =
    "this program does not know the machine it was built for, so the archive's executables cannot be checked";
// More links than this on one resolution is a loop.
constexpr int kMaxLinkHops = 40;

using support::UniqueFd;

struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};

std::string joined(const std::vector<std::string>& names, size_t count) {
  std::string out;
  for (size_t i = 0; i < count && i < names.size(); ++i) {
    if (!out.empty()) out += '/';
    out += names[i];
  }
  return out;
}

std::string archive_error(archive* a) {
  const char* text = archive_error_string(a);
  return text != nullptr ? std::string(text) : std::string("the archive could not be read");
}

// A folder whose permission bits and time are set once every entry is in.
struct PendingFolder {
  std::vector<std::string> names;
  mode_t mode = 0700;
  timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
};

class Unpacker {
 public:
  Unpacker(archive* a, const std::filesystem::path& destination, UniqueFd destination_fd)
      : archive_(a), destination_(destination), destination_fd_(std::move(destination_fd)) {}

  // Checks and writes one entry.
  Status entry(archive_entry* entry) {
    const char* raw_path = archive_entry_pathname(entry);
    if (raw_path == nullptr) return step_error(Step::kUnpack, "an entry's path could not be read");
    const std::string path = raw_path;
    const char* hard = archive_entry_hardlink(entry);
    const char* symbolic = archive_entry_symlink(entry);
    const mode_t type = archive_entry_filetype(entry);
    LinkKind link = LinkKind::kNone;
    std::string target;
    if (hard != nullptr) {
      link = LinkKind::kHard;
      target = hard;
    } else if (type == AE_IFLNK) {
      link = LinkKind::kSymbolic;
      target = symbolic != nullptr ? symbolic : "";
    }
    if (std::optional<std::string_view> reason = rules_.refusal(path, link, target)) return refused(path, *reason);
    if (link == LinkKind::kNone && type != AE_IFREG && type != AE_IFDIR) return refused(path, kSpecialFile);

    const std::vector<std::string> names = names_of(path);
    times_[0] = {0, UTIME_OMIT};
    times_[1] = {0, UTIME_OMIT};
    if (archive_entry_mtime_is_set(entry)) {
      times_[0] = {archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)};
      times_[1] = times_[0];
    }
    const mode_t mode = archive_entry_perm(entry) & 07777;

    TW_ASSIGN_OR_RETURN(UniqueFd parent, open_folders(names, names.size() - 1, /*create=*/true, path));
    const std::string& name = names.back();
    if (link == LinkKind::kHard) return hard_link(parent, names, names_of(target), path);
    if (link == LinkKind::kSymbolic) {
      TW_RETURN_IF_ERROR(remove_existing(parent, name, names));
      if (::symlinkat(target.c_str(), parent.get(), name.c_str()) != 0) return failed(errno, names);
      return ok_status();
    }
    if (type == AE_IFDIR) return folder(parent, names, mode, path);
    return file(parent, names, mode, entry);
  }

  const std::optional<std::string>& root() const { return rules_.root(); }

  // Every symbolic link under the bundle must resolve inside it.
  Status check_links() {
    const std::string& root = *rules_.root();
    std::vector<std::vector<std::string>> links;
    const std::filesystem::path bundle = destination_ / root;
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(bundle, ec);
    if (std::filesystem::is_symlink(status)) {
      links.push_back({root});
    } else if (std::filesystem::is_directory(status)) {
      std::filesystem::recursive_directory_iterator it(bundle, ec);
      for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_symlink(ec)) continue;
        links.push_back(names_of(it->path().lexically_relative(destination_).native()));
      }
      if (ec) return step_system_error(Step::kUnpack, ec, bundle);
    }
    std::sort(links.begin(), links.end());
    for (const auto& names : links) {
      if (!lands_inside(names, root)) return refused(joined(names, names.size()), kLinksOutside);
    }
    return ok_status();
  }

  Status settle_folders() {
    std::stable_sort(folders_.begin(), folders_.end(),
                     [](const PendingFolder& a, const PendingFolder& b) { return a.names.size() > b.names.size(); });
    for (const PendingFolder& f : folders_) {
      const std::string shown_path = joined(f.names, f.names.size());
      TW_ASSIGN_OR_RETURN(UniqueFd fd, open_folders(f.names, f.names.size(), /*create=*/false, shown_path));
      if (::fchmod(fd.get(), f.mode) != 0 || ::futimens(fd.get(), f.times) != 0) return failed(errno, f.names);
    }
    return ok_status();
  }

 private:
  AppError refused(std::string_view path, std::string_view reason) const {
    return step_error(Step::kUnpack, shown(path) + " " + std::string(reason));
  }

  AppError failed(int errno_value, const std::vector<std::string>& names) const {
    return step_errno(Step::kUnpack, errno_value, destination_ / joined(names, names.size()));
  }

  // The folder of the first `count` names, opened without following links;
  // missing folders are made when `create` is set.
  Result<UniqueFd> open_folders(const std::vector<std::string>& names, size_t count, bool create,
                                std::string_view entry_path) const {
    UniqueFd current(::fcntl(destination_fd_.get(), F_DUPFD_CLOEXEC, 0));
    if (current.get() < 0) return failed(errno, {});
    for (size_t i = 0; i < count; ++i) {
      const char* name = names[i].c_str();
      if (create && ::mkdirat(current.get(), name, 0755) != 0 && errno != EEXIST) {
        return failed(errno, {names.begin(), names.begin() + static_cast<long>(i) + 1});
      }
      const int next = ::openat(current.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0) {
        const int error = errno;
        struct stat st {};
        if (::fstatat(current.get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
          return refused(entry_path, kThroughLink);
        }
        return failed(error, {names.begin(), names.begin() + static_cast<long>(i) + 1});
      }
      current.reset(next);
    }
    return current;
  }

  // A file, link or empty-handed name already there is replaced; a folder
  // there is an error.
  Status remove_existing(const UniqueFd& parent, const std::string& name, const std::vector<std::string>& names) const {
    if (::unlinkat(parent.get(), name.c_str(), 0) != 0 && errno != ENOENT) return failed(errno, names);
    return ok_status();
  }

  Status hard_link(const UniqueFd& parent, const std::vector<std::string>& names,
                   const std::vector<std::string>& target, std::string_view entry_path) {
    if (target == names) return ok_status();
    TW_ASSIGN_OR_RETURN(UniqueFd target_parent, open_folders(target, target.size() - 1, /*create=*/false, entry_path));
    TW_RETURN_IF_ERROR(remove_existing(parent, names.back(), names));
    if (::linkat(target_parent.get(), target.back().c_str(), parent.get(), names.back().c_str(), 0) != 0) {
      return failed(errno, names);
    }
    return ok_status();
  }

  Status folder(const UniqueFd& parent, const std::vector<std::string>& names, mode_t mode,
                std::string_view entry_path) {
    if (::mkdirat(parent.get(), names.back().c_str(), 0700) != 0) {
      const int error = errno;
      struct stat st {};
      if (error != EEXIST || ::fstatat(parent.get(), names.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return failed(error, names);
      }
      if (S_ISLNK(st.st_mode)) return refused(entry_path, kThroughLink);
      if (!S_ISDIR(st.st_mode)) return failed(EEXIST, names);
    }
    PendingFolder pending;
    pending.names = names;
    pending.mode = mode;
    pending.times[0] = times_[0];
    pending.times[1] = times_[1];
    folders_.push_back(std::move(pending));
    return ok_status();
  }

  Status file(const UniqueFd& parent, const std::vector<std::string>& names, mode_t mode, archive_entry* entry) {
    TW_RETURN_IF_ERROR(remove_existing(parent, names.back(), names));
    UniqueFd out(
        ::openat(parent.get(), names.back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0) return failed(errno, names);
    for (;;) {
      const void* data = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      const int r = archive_read_data_block(archive_, &data, &size, &offset);
      if (r == ARCHIVE_EOF) break;
      if (r < ARCHIVE_WARN) return step_error(Step::kUnpack, archive_error(archive_));
      const char* bytes = static_cast<const char*>(data);
      while (size > 0) {
        const ssize_t n = ::pwrite(out.get(), bytes, size, offset);
        if (n < 0) {
          if (errno == EINTR) continue;
          return failed(errno, names);
        }
        bytes += n;
        size -= static_cast<size_t>(n);
        offset += n;
      }
    }
    // A sparse file may end in a hole that no block wrote.
    if (archive_entry_size_is_set(entry) && ::ftruncate(out.get(), archive_entry_size(entry)) != 0) {
      return failed(errno, names);
    }
    if (::fchmod(out.get(), mode) != 0 || ::futimens(out.get(), times_) != 0) return failed(errno, names);
    if (const int error = out.close(); error != 0) return failed(error, names);
    return ok_status();
  }

  // Follows the link at `names` through every link met on the way; a part
  // that is not there is taken as written.
  bool lands_inside(const std::vector<std::string>& names, const std::string& root) const {
    std::vector<std::string> at(names.begin(), names.end() - 1);
    std::deque<Component> pending = {Component{Component::Kind::kName, names.back()}};
    std::deque<std::string> owned;  // keeps the names of read targets alive
    int hops = 0;
    while (!pending.empty()) {
      const Component c = pending.front();
      pending.pop_front();
      if (c.kind == Component::Kind::kRoot) return false;
      if (c.kind == Component::Kind::kCurrent) continue;
      if (c.kind == Component::Kind::kParent) {
        if (at.empty()) return false;
        at.pop_back();
        continue;
      }
      at.emplace_back(c.name);
      const std::filesystem::path here = destination_ / joined(at, at.size());
      std::error_code ec;
      if (!std::filesystem::is_symlink(std::filesystem::symlink_status(here, ec))) continue;
      if (++hops > kMaxLinkHops) return false;
      owned.push_back(std::filesystem::read_symlink(here, ec).native());
      if (ec) return false;
      at.pop_back();
      const std::vector<Component> target = split_components(owned.back());
      pending.insert(pending.begin(), target.begin(), target.end());
    }
    return !at.empty() && at.front() == root;
  }

  archive* archive_;
  const std::filesystem::path destination_;
  UniqueFd destination_fd_;
  EntryRules rules_;
  std::vector<PendingFolder> folders_;
  timespec times_[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
};

bool is_file(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The files directly in `folder` (links followed), by name, in listing
// order; entries that cannot be read are skipped.
std::vector<std::string> files_in(const std::filesystem::path& folder) {
  std::vector<std::string> files;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return files;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (is_file(folder / entry->d_name)) files.emplace_back(name);
  }
  ::closedir(dir);
  return files;
}

// The first of `files` in `folder` that is an ELF file built for another
// machine than `here`.
std::optional<std::string> built_elsewhere(const std::filesystem::path& folder, const std::vector<std::string>& files,
                                           const ElfTarget& here) {
  for (const std::string& name : files) {
    const std::optional<ElfTarget> target = elf_target_of(folder / name);
    if (target && *target != here) return name;
  }
  return std::nullopt;
}

}  // namespace

Result<std::filesystem::path> unpack_and_check(std::string_view bytes, const std::filesystem::path& destination,
                                               const std::optional<ElfTarget>& machine) {
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0x1f ||
      static_cast<unsigned char>(bytes[1]) != 0x8b) {
    return step_error(Step::kUnpack, std::string(kNotGzip));
  }
  std::unique_ptr<archive, ArchiveFree> reader(archive_read_new());
  if (!reader) return step_errno(Step::kUnpack, ENOMEM, {});
  archive* a = reader.get();
  // Anything but ARCHIVE_OK means libarchive would run an outside gzip
  // program: not for bytes about to become the application.
  if (archive_read_support_filter_gzip(a) != ARCHIVE_OK || archive_read_support_format_tar(a) != ARCHIVE_OK) {
    return step_error(Step::kUnpack, "gzip and tar reading is not available");
  }
  if (archive_read_open_memory(a, bytes.data(), bytes.size()) != ARCHIVE_OK) {
    return step_error(Step::kUnpack, archive_error(a));
  }
  UniqueFd destination_fd(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (destination_fd.get() < 0) return step_errno(Step::kUnpack, errno, destination);

  Unpacker unpacker(a, destination, std::move(destination_fd));
  bool any = false;
  for (;;) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) return step_error(Step::kUnpack, archive_error(a));
    if (archive_filter_code(a, 0) != ARCHIVE_FILTER_GZIP) return step_error(Step::kUnpack, std::string(kNotGzip));
    any = true;
    TW_RETURN_IF_ERROR(unpacker.entry(entry));
  }
  if (!any) return step_error(Step::kUnpack, std::string(kEmptyArchive));
  TW_RETURN_IF_ERROR(unpacker.check_links());
  TW_RETURN_IF_ERROR(unpacker.settle_folders());

  const std::filesystem::path bundle = destination / *unpacker.root();
  if (!is_file(bundle / "Contents" / "Info.plist")) return step_error(Step::kCheck, std::string(kNoInfoPlist));
  const std::filesystem::path executables = bundle / "Contents" / "MacOS";
  const std::vector<std::string> files = files_in(executables);
  if (files.empty()) return step_error(Step::kCheck, std::string(kNoExecutable));
  // Not knowing the machine is no reason to let a bundle through unchecked.
  if (!machine) return step_error(Step::kCheck, std::string(kUnknownMachine));
  if (const std::optional<std::string> foreign = built_elsewhere(executables, files, *machine)) {
    return step_error(Step::kCheck, std::string(kOtherMachine) + shown("Contents/MacOS/" + *foreign));
  }
  return bundle;
}

}  // namespace tarnwick::bundle_replace
