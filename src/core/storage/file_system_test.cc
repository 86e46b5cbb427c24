#include "core/storage/file_system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/storage/fault_injecting_file_system.h"
#include "testing/temp_dir.h"

namespace tarnwick::core::storage {
namespace {

using ::tarnwick::testing::TempDir;
using ::testing::UnorderedElementsAreArray;

std::vector<std::string> folders_of(FileSystem& fs, const std::filesystem::path& path) {
  std::vector<std::string> names;
  EXPECT_FALSE(fs.for_each_folder(path, [&](std::string_view name) { names.emplace_back(name); }));
  return names;
}

// The platform reads a folder a buffer at a time; a folder whose entries
// take several reads (long names) still gives each folder once, files and
// links to folders left out, as the walk through list_directory (the one a
// wrapped file system gets) does.
TEST(ForEachFolder, GivesEveryFolderOnceAcrossSeveralReadsAndSkipsTheRest) {
  TempDir dir;
  std::vector<std::string> expected;
  for (int i = 0; i < 1500; ++i) {
    std::string name = "TW-" + std::to_string(i) + std::string(200, 'x');
    std::filesystem::create_directory(dir / name);
    expected.push_back(std::move(name));
  }
  tarnwick::testing::write_file(dir / "TW-9000", "a file");
  std::filesystem::create_directory_symlink(dir / expected.front(), dir / "TW-9001");

  EXPECT_THAT(folders_of(system_file_system(), dir.path()), UnorderedElementsAreArray(expected));
  FaultInjectingFileSystem wrapped;
  EXPECT_THAT(folders_of(wrapped, dir.path()), UnorderedElementsAreArray(expected));
}

TEST(ForEachFolder, AFolderThatCannotBeListedFails) {
  TempDir dir;
  int calls = 0;
  const std::error_code error =
      system_file_system().for_each_folder(dir / "missing", [&](std::string_view) { ++calls; });
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  EXPECT_EQ(calls, 0);
  tarnwick::testing::write_file(dir / "file", "x");
  EXPECT_EQ(system_file_system().for_each_folder(dir / "file", [&](std::string_view) { ++calls; }),
            std::errc::not_a_directory);
}

}  // namespace
}  // namespace tarnwick::core::storage
