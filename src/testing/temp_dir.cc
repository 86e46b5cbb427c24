/*
 * Makes and removes scratch folders for tests and handles whole fixture files. A TempDir owns its
 * folder from constructor to destructor; the file helpers report trouble as gtest expectation
 * failures and carry on.
 */
#include "testing/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace tarnwick::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-test-XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so it needs a writable buffer ending in them.
  char* made = mkdtemp(pattern.data());
  if (made == nullptr) std::abort();
  path_ = made;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Permissions are added before the iterator steps into the folder, so its contents can be
    // listed. Links are skipped because permissions follows them and could change a folder outside
    // this tree.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   ec);
    }
  }
  std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  EXPECT_TRUE(out.good()) << "cannot write " << path;
}

std::filesystem::path source_path(std::string_view relative) {
  // The environment wins over the compiled-in root; with neither, the path is relative to the
  // working directory.
  const char* root = std::getenv("TARNWICK_SOURCE_DIR");
#ifdef TARNWICK_SOURCE_DIR
  if (root == nullptr) root = TARNWICK_SOURCE_DIR;
#endif
  return std::filesystem::path(root != nullptr ? root : ".") / relative;
}

}  // namespace tarnwick::testing
