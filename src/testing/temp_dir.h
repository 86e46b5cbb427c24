// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes away.
#ifndef TARNWICK_TESTING_TEMP_DIR_H_
#define TARNWICK_TESTING_TEMP_DIR_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view child) const { return path_ / child; }

 private:
  std::filesystem::path path_;
};

// Whole-file helpers for fixtures; they abort the test on failure.
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);
// TARNWICK_SOURCE_DIR / relative.
std::filesystem::path source_path(std::string_view relative);

}  // namespace tarnwick::testing

#endif  // TARNWICK_TESTING_TEMP_DIR_H_
