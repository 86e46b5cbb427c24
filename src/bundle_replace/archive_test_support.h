// Fixtures of the bundle replacement's tests: archives built in memory from a
// list of entries (hostile paths and links included; see
// archive_writer_test_support.h), the header of an executable of this or
// another machine, a listing of a folder tree to compare before and after,
// and administrator prompts that run the real script or answer a refusal.
#ifndef TARNWICK_BUNDLE_REPLACE_ARCHIVE_TEST_SUPPORT_H_
#define TARNWICK_BUNDLE_REPLACE_ARCHIVE_TEST_SUPPORT_H_

#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bundle_replace/archive_writer_test_support.h"
#include "bundle_replace/elf_target.h"
#include "privileged/privileged.h"
#include "testing/temp_dir.h"

namespace tarnwick::bundle_replace::test_support {

// The entries of a bundle that passes the checks, under `root`.
inline std::vector<Entry> minimal_bundle(const std::string& root = "Tarnwick.app") {
  return {dir(root), dir(root + "/Contents"), file(root + "/Contents/Info.plist", "<plist/>"),
          dir(root + "/Contents/MacOS"), Entry{root + "/Contents/MacOS/tarnwick-desktop", "file", "new", "", 0755}};
}

// The start of an ELF executable built for `target`.
inline std::string elf_header_for(const ElfTarget& target) {
  std::string bytes = std::string(ELFMAG, SELFMAG) + static_cast<char>(target.word_class) +
                      static_cast<char>(target.byte_order) + static_cast<char>(EV_CURRENT);
  bytes.resize(EI_NIDENT, '\0');
  const auto half = [&](uint16_t value) {
    const char high = static_cast<char>(value >> 8);
    const char low = static_cast<char>(value & 0xff);
    return target.byte_order == ELFDATA2MSB ? std::string{high, low} : std::string{low, high};
  };
  return bytes + half(ET_EXEC) + half(target.machine);
}

// The start of the running program's executable: its ELF header. With
// `machine` or `word_class` set, as another platform's build states them.
// A copy of this program that its user may not read (mode 0711) gets the
// header its build states instead.
inline std::string elf_header_of_this_program(std::optional<uint16_t> machine = std::nullopt,
                                              std::optional<uint8_t> word_class = std::nullopt) {
  std::string header(64, '\0');
  if (::access("/proc/self/exe", R_OK) == 0) {
    std::ifstream in("/proc/self/exe", std::ios::binary);
    in.read(header.data(), static_cast<std::streamsize>(header.size()));
    EXPECT_TRUE(in.good()) << "cannot read this program's header";
  } else {
    const std::optional<ElfTarget> here = running_elf_target();
    EXPECT_TRUE(here.has_value()) << "this program knows neither its header nor its machine";
    if (here) header = elf_header_for(*here);
  }
  if (word_class) header[EI_CLASS] = static_cast<char>(*word_class);
  if (machine) {
    const bool big = header[EI_DATA] == ELFDATA2MSB;
    header[EI_NIDENT + 2] = static_cast<char>(big ? *machine >> 8 : *machine & 0xff);
    header[EI_NIDENT + 3] = static_cast<char>(big ? *machine & 0xff : *machine >> 8);
  }
  return header;
}

// The archive of `entries`, gzip-compressed unless `gzip` is false.
inline std::string make_archive(const std::vector<Entry>& entries, bool gzip = true) {
  ArchiveWriter writer(gzip ? ArchiveWriter::Format::kTarGzip : ArchiveWriter::Format::kTar);
  for (const Entry& entry : entries) writer.add(entry);
  std::string bytes = writer.finish();
  EXPECT_EQ(writer.error(), "");
  return bytes;
}

// `bytes` compressed with gzip, with no tar archive inside.
inline std::string gzip_of(const std::string& bytes) {
  ArchiveWriter writer(ArchiveWriter::Format::kGzip);
  writer.add(file("data", bytes));
  std::string compressed = writer.finish();
  EXPECT_EQ(writer.error(), "");
  return compressed;
}

// Every entry under `root` (links not followed): relative path → kind and
// content ("file:...", "link:target", "dir"), for before/after comparisons.
inline std::map<std::string, std::string> tree_of(const std::filesystem::path& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string relative = it->path().lexically_relative(root).string();
    if (it->is_symlink()) {
      out[relative] = "link:" + std::filesystem::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      out[relative] = "dir";
    } else {
      out[relative] = "file:" + testing::read_file(it->path());
    }
  }
  return out;
}

// The names in a folder.
inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// An administrator prompt that runs the script with /bin/sh as this process
// (root here), as pkexec would once the password was given.
class ShellPrompt final : public privileged::Privileged {
 public:
  std::optional<privileged::PromptError> run(const privileged::Script& script) override {
    ++runs;
    last_script = script.source();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execl("/bin/sh", "sh", "-c", last_script.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
    return privileged::PromptError::failed(WIFEXITED(status) ? WEXITSTATUS(status) : -1, "the script failed");
  }
  int runs = 0;
  std::string last_script;
};

// An administrator prompt that answers with `error` without running
// anything (nothing: it must not be asked at all).
class AnsweringPrompt final : public privileged::Privileged {
 public:
  explicit AnsweringPrompt(std::optional<privileged::PromptError> error = std::nullopt) : error_(std::move(error)) {}
  std::optional<privileged::PromptError> run(const privileged::Script& script) override {
    ++runs;
    last_script = script.source();
    if (!error_) ADD_FAILURE() << "the administrator prompt was asked for";
    return error_;
  }
  int runs = 0;
  std::string last_script;

 private:
  std::optional<privileged::PromptError> error_;
};

}  // namespace tarnwick::bundle_replace::test_support

#endif  // TARNWICK_BUNDLE_REPLACE_ARCHIVE_TEST_SUPPORT_H_
