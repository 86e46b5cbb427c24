#include "platform/bundle_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "testing/temp_dir.h"

namespace tarnwick::platform {
namespace {

using tarnwick::testing::TempDir;
using tarnwick::testing::write_file;

TEST(AppBundleOf, NeedsMacOsInsideContentsInsideAFolderEndingInApp) {
  struct Case {
    std::string executable;
    std::optional<std::string> bundle;
  };
  const Case cases[] = {
      {"/Applications/Tarnwick.app/Contents/MacOS/tarnwick-desktop", "/Applications/Tarnwick.app"},
      {"/opt/Other Name.app/Contents/MacOS/tarnwick", "/opt/Other Name.app"},
      {"/x/a.b.app/Contents/MacOS/tarnwick", "/x/a.b.app"},
      {"Tarnwick.app/Contents/MacOS/tarnwick", "Tarnwick.app"},
      // Names are compared exactly.
      {"/x/Tarnwick.App/Contents/MacOS/tarnwick", std::nullopt},
      {"/x/Tarnwick.app/contents/MacOS/tarnwick", std::nullopt},
      {"/x/Tarnwick.app/Contents/macos/tarnwick", std::nullopt},
      {"/x/Tarnwick.apps/Contents/MacOS/tarnwick", std::nullopt},
      // A folder named only ".app" has no extension.
      {"/x/.app/Contents/MacOS/tarnwick", std::nullopt},
      // One level too deep or too shallow.
      {"/x/Tarnwick.app/Contents/MacOS/bin/tarnwick", std::nullopt},
      {"/x/Tarnwick.app/MacOS/tarnwick", std::nullopt},
      {"/Contents/MacOS/tarnwick", std::nullopt},
      {"MacOS/tarnwick", std::nullopt},
      {"/usr/bin/tarnwick", std::nullopt},
      {"/", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<std::filesystem::path> bundle = app_bundle_of(c.executable);
    const std::optional<std::string> got = bundle ? std::optional(bundle->string()) : std::nullopt;
    EXPECT_EQ(got, c.bundle) << c.executable;
  }
}

TEST(RunningBinary, IsTheCanonicalPathOfThisProcess) {
  const std::optional<std::filesystem::path> self = running_binary();
  ASSERT_TRUE(self.has_value());
  EXPECT_TRUE(self->is_absolute());
  EXPECT_EQ(*self, std::filesystem::canonical("/proc/self/exe"));
  // The test program is built outside any bundle.
  EXPECT_FALSE(running_from_bundle());
}

TEST(RunningBinary, ATestCanNameTheExecutableAndEveryLinkIsResolved) {
  TempDir dir;
  const std::filesystem::path mac_os = dir / "Tarnwick.app/Contents/MacOS";
  std::filesystem::create_directories(mac_os);
  write_file(mac_os / "tarnwick-desktop", "");
  // Started through a link elsewhere, as a launcher would: the bundle is
  // found from where the link leads.
  std::filesystem::create_symlink(mac_os / "tarnwick-desktop", dir / "launcher");
  {
    ScopedRunningBinary running(dir / "launcher");
    EXPECT_EQ(running_binary(), std::filesystem::canonical(mac_os / "tarnwick-desktop"));
    EXPECT_TRUE(running_from_bundle());
    {
      ScopedRunningBinary bare(dir / "launcher-gone");
      EXPECT_EQ(running_binary(), std::nullopt);
      EXPECT_FALSE(running_from_bundle());
    }
    EXPECT_TRUE(running_from_bundle());
  }
  {
    // A bundle-shaped path reached only through a link does not count: the
    // link's own place is not where the program is.
    std::filesystem::create_directories(dir / "Fake.app/Contents/MacOS");
    write_file(dir / "bare", "");
    std::filesystem::create_symlink(dir / "bare", dir / "Fake.app/Contents/MacOS/tarnwick-desktop");
    ScopedRunningBinary running(dir / "Fake.app/Contents/MacOS/tarnwick-desktop");
    EXPECT_FALSE(running_from_bundle());
  }
  EXPECT_EQ(running_binary(), std::filesystem::canonical("/proc/self/exe"));
}

}  // namespace
}  // namespace tarnwick::platform
