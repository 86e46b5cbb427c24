// The front end as the desktop program carries it: the entry page exactly
// as its golden file, the two bundles under their fixed names, nothing but
// assets beside them, and the host script ready to be filled in.
#include <gtest/gtest.h>

#include <string>

#include "config/app_config.h"
#include "desktop/embedded_assets.h"
#include "testing/temp_dir.h"

namespace tarnwick::desktop {
namespace {

TEST(EmbeddedPageTest, TheEntryPageIsTheGoldenOne) {
  const shell::Asset* page = shell::find_asset(page_assets(), "/index.html");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->text(), testing::read_file(testing::source_path("tests/desktop/entry_page.html")));
  // No inline script: every script of the page comes from its own file.
  EXPECT_EQ(page->text().find("<script>"), std::string_view::npos);
}

TEST(EmbeddedPageTest, TheAppSchemeAnswersEveryFileWithItsTypeAndThePolicy) {
  struct Case {
    std::string path;
    std::string media_type;
  };
  const Case cases[] = {
      {"/", "text/html"},
      {"/index.html", "text/html"},
      {"/assets/index-B0SdwIdA.js", "text/javascript"},
      {"/assets/index-DG5KHV7v.css", "text/css"},
  };
  for (const Case& c : cases) {
    shell::AssetAnswer answer = shell::answer_asset(page_assets(), c.path, config::kContentSecurityPolicy);
    EXPECT_EQ(answer.status, 200) << c.path;
    EXPECT_EQ(answer.media_type, c.media_type) << c.path;
    EXPECT_FALSE(answer.body.empty()) << c.path;
    ASSERT_EQ(answer.headers.size(), 1u);
    EXPECT_EQ(answer.headers[0].second, config::kContentSecurityPolicy);
  }
  EXPECT_EQ(shell::answer_asset(page_assets(), "/assets/missing.js", config::kContentSecurityPolicy).status, 404);
}

TEST(EmbeddedPageTest, EverythingElseIsAnAssetFileOfTheBundles) {
  for (const shell::Asset& asset : page_assets()) {
    if (asset.path == "/index.html") continue;
    EXPECT_TRUE(asset.path.starts_with("/assets/")) << asset.path;
    // The policy refuses fonts inlined as data, so every font is a file.
    if (asset.path.ends_with(".css")) {
      EXPECT_EQ(asset.text().find("url(data:"), std::string_view::npos) << asset.path;
    }
  }
}

TEST(EmbeddedPageTest, TheHostScriptIsOneClassicScriptWithItsBlanks) {
  std::string_view script = host_script();
  ASSERT_FALSE(script.empty());
  EXPECT_NE(script.find("__TARNWICK_APP_ORIGIN__"), std::string_view::npos);
  EXPECT_NE(script.find("__TARNWICK_ATTACHMENT_BASE__"), std::string_view::npos);
  EXPECT_EQ(script.find("import "), std::string_view::npos);
  EXPECT_EQ(script.find("export "), std::string_view::npos);
}

}  // namespace
}  // namespace tarnwick::desktop
