/*
 * Checks the built-in configuration for values that must agree with each other, and with the web
 * package's version and the icon files in the source tree. Each test reads constants or files and
 * changes nothing, so the tests can run in any order.
 */
#include "config/app_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/json.h"
#include "testing/temp_dir.h"

namespace tarnwick::config {
namespace {

using testing::read_file;
using testing::source_path;

// The version lives in three places that must agree: the configuration, the
// CMake project and the web front end's package.
TEST(AppConfigTest, VersionAgreesWithTheBuildAndTheFrontEnd) {
  EXPECT_EQ(kIdentity.version, TARNWICK_PROJECT_VERSION);
  std::optional<support::Json> package = support::parse_json(read_file(source_path("web/package.json")));
  ASSERT_TRUE(package.has_value());
  EXPECT_EQ(package->value("version", ""), kIdentity.version);
}

TEST(AppConfigTest, TheStartPageLiesOnTheAppOrigin) {
  EXPECT_TRUE(std::string_view(start_url()).starts_with(std::string(app_origin()) + "/"));
  if (!build_settings().dev_server) {
    EXPECT_EQ(start_url(), std::string(kEmbeddedOrigin) + "/" + std::string(kWindow.url));
  }
}

TEST(AppConfigTest, TheWindowOpensAboveItsMinimum) {
  EXPECT_GE(kWindow.width, kWindow.min_width);
  EXPECT_GE(kWindow.height, kWindow.min_height);
  EXPECT_EQ(kWindow.title, kIdentity.product_name);
}

TEST(AppConfigTest, EveryBundleIconIsThere) {
  for (std::string_view icon : kBundleIcons) {
    EXPECT_TRUE(std::filesystem::is_regular_file(source_path("app/config/" + std::string(icon)))) << icon;
  }
}

TEST(AppConfigTest, TheWindowIconHasVisiblePixels) {
  auto pixels = window_icon_rgba();
  size_t opaque = 0;
  // Byte 3 of each pixel is its alpha. 32 × 32 pixels make 4096 bytes, so more than 512 of the
  // 1024 pixels must be opaque.
  for (size_t i = 3; i < pixels.size(); i += 4) opaque += pixels[i] == 0xff;
  EXPECT_GT(opaque, pixels.size() / 8) << "the icon is (nearly) transparent";
  EXPECT_EQ(pixels[3], 0) << "the top left corner is rounded off";
}

}  // namespace
}  // namespace tarnwick::config
