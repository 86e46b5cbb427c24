// Tar archives written in memory with libarchive, for the tests and the
// benchmark of the bundle replacement: entries are described as data and
// written exactly as given. libarchive's writer keeps every path and link
// target as it is (only its reader cleans names, and only when asked to), so
// hostile paths, links that lead out and special files come out as an
// attacker would write them.
//
// Free of the testing library, so that benchmarks can use it too. Used by
// one thread at a time.
#ifndef TARNWICK_BUNDLE_REPLACE_ARCHIVE_WRITER_TEST_SUPPORT_H_
#define TARNWICK_BUNDLE_REPLACE_ARCHIVE_WRITER_TEST_SUPPORT_H_

#include <archive.h>
#include <archive_entry.h>
#include <sys/types.h>

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick::bundle_replace::test_support {

// Every entry's modification time.
inline constexpr time_t kArchiveTime = 1'700'000'000;

struct Entry {
  std::string path;
  // "file", "dir", "symlink", "hardlink", "fifo" or "chr".
  std::string type = "file";
  std::string data;    // a file's bytes
  std::string target;  // a link's target
  // Permission bits; none: 0755 for a folder, 0644 for anything else.
  std::optional<int> mode;
};

inline Entry file(std::string path, std::string data = "x") { return {std::move(path), "file", std::move(data)}; }
inline Entry dir(std::string path) { return {std::move(path), "dir"}; }
inline Entry symlink(std::string path, std::string target) {
  return {std::move(path), "symlink", "", std::move(target)};
}
inline Entry hardlink(std::string path, std::string target) {
  return {std::move(path), "hardlink", "", std::move(target)};
}
inline Entry special(std::string path, std::string type) { return {std::move(path), std::move(type)}; }

class ArchiveWriter {
 public:
  enum class Format {
    kTarGzip,  // a gzip-compressed tar (pax where a name needs it)
    kTar,      // the same without compression
    kGzip,     // the bytes of one file, gzip-compressed, no tar around them
  };

  explicit ArchiveWriter(Format format = Format::kTarGzip) : archive_(archive_write_new()) {
    // ARCHIVE_WARN from the gzip filter would mean an outside gzip program.
    bool ok = format == Format::kGzip ? archive_write_set_format_raw(archive_) == ARCHIVE_OK
                                      : archive_write_set_format_pax_restricted(archive_) == ARCHIVE_OK;
    if (format != Format::kTar) ok = ok && archive_write_add_filter_gzip(archive_) == ARCHIVE_OK;
    ok = ok && archive_write_open(archive_, &bytes_, nullptr, &ArchiveWriter::append, nullptr) == ARCHIVE_OK;
    if (!ok) fail();
  }
  ~ArchiveWriter() { archive_write_free(archive_); }
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  void add(const Entry& e) {
    if (!error_.empty()) return;
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    mode_t type = AE_IFREG;
    if (e.type == "dir") type = AE_IFDIR;
    if (e.type == "symlink") type = AE_IFLNK;
    if (e.type == "fifo") type = AE_IFIFO;
    if (e.type == "chr") type = AE_IFCHR;
    archive_entry_set_filetype(entry, type);
    archive_entry_set_perm(entry, static_cast<mode_t>(e.mode.value_or(type == AE_IFDIR ? 0755 : 0644)));
    archive_entry_set_mtime(entry, kArchiveTime, 0);
    if (e.type == "symlink") archive_entry_set_symlink(entry, e.target.c_str());
    if (e.type == "hardlink") archive_entry_set_hardlink(entry, e.target.c_str());
    const bool has_data = e.type == "file";
    archive_entry_set_size(entry, has_data ? static_cast<la_int64_t>(e.data.size()) : 0);
    bool ok = archive_write_header(archive_, entry) == ARCHIVE_OK;
    if (ok && has_data && !e.data.empty()) {
      ok = archive_write_data(archive_, e.data.data(), e.data.size()) == static_cast<la_ssize_t>(e.data.size());
    }
    archive_entry_free(entry);
    if (!ok) fail();
  }

  // The archive's bytes; call once, after the last add.
  std::string finish() {
    if (error_.empty() && archive_write_close(archive_) != ARCHIVE_OK) fail();
    return std::move(bytes_);
  }

  // Why libarchive refused (empty while nothing failed).
  const std::string& error() const { return error_; }

 private:
  static la_ssize_t append(archive*, void* out, const void* data, size_t size) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
    return static_cast<la_ssize_t>(size);
  }
  void fail() {
    const char* text = archive_error_string(archive_);
    if (error_.empty()) error_ = text != nullptr ? text : "libarchive failed";
  }

  archive* archive_;
  std::string bytes_;
  std::string error_;
};

}  // namespace tarnwick::bundle_replace::test_support

#endif  // TARNWICK_BUNDLE_REPLACE_ARCHIVE_WRITER_TEST_SUPPORT_H_
