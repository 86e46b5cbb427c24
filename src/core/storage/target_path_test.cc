/*
 * Runs one table of paths through the three splitting functions, so each row shows their answers
 * for the same path side by side.
 */
#include "core/storage/target_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/storage/atomic_write.h"

namespace tarnwick::core::storage {
namespace {

TEST(TargetPath, ParentFolderAndLastComponent) {
  const struct {
    const char* path;
    std::optional<std::string> parent;
    std::optional<std::string> last;
    // Not optional: a row whose last component is missing or is not UTF-8 expects the fallback
    // name.
    const char* write_name;
  } cases[] = {
      {"/a/b/ticket.md", "/a/b", "ticket.md", "ticket.md"},
      {"/tarnwick.yaml", "/", "tarnwick.yaml", "tarnwick.yaml"},
      {"notes.md", ".", "notes.md", "notes.md"},
      {"a/b/", "a", "b", "b"},
      {"a/b/.", "a", "b", "b"},
      {"a//b", "a", "b", "b"},
      {"a/..", "a", std::nullopt, "ticket.md"},
      {"a/\xff", "a", "\xff", "ticket.md"},
      {"", std::nullopt, std::nullopt, "ticket.md"},
      {"/", std::nullopt, std::nullopt, "ticket.md"},
      {"///", std::nullopt, std::nullopt, "ticket.md"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto parent = parent_folder_of(c.path);
    // Compared as strings because path equality goes by components: "a//b" and "a/b" are equal as
    // paths, which would hide a doubled slash.
    EXPECT_EQ(parent ? std::optional<std::string>(parent->native()) : std::nullopt, c.parent);
    EXPECT_EQ(last_component_of(c.path), c.last);
    EXPECT_EQ(write_name_of(c.path), c.write_name);
  }
}

}  // namespace
}  // namespace tarnwick::core::storage
