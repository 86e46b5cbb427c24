/*
 * Checks the manifest reader on literal JSON texts: one that uses all the members, a list that
 * must be refused, and the platform name. Accepted manifests are also passed through release_of,
 * so that reading and the date shown are tested together. The tests share no state and need
 * neither network nor disk.
 */
#include "update_client/manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::update_client {
namespace {

TEST(ManifestTest, ReadsEveryMember) {
  // The unknown members, one at the top level and "size" inside an entry, must not cause a
  // refusal. 23:30 at -05:00 is already 04:30 on 2 March in UTC, so a conversion to UTC would show
  // in the date.
  const std::optional<Manifest> manifest = parse_manifest(R"({
    "version": "0.5.0-rc.1", "notes": "Faster board", "pub_date": "2026-03-01T23:30:00-05:00",
    "unknown": [1, {"kept": "out"}],
    "platforms": {"linux-x86_64": {"url": "https://example.invalid/a.tar.gz", "signature": "c2ln", "size": 3},
                  "linux-aarch64": {"url": "https://example.invalid/b.tar.gz", "signature": "c2ln"}}})");
  ASSERT_TRUE(manifest.has_value());
  EXPECT_EQ(manifest->version_text, "0.5.0-rc.1");
  EXPECT_EQ(manifest->version, *support::parse_semver("0.5.0-rc.1"));
  EXPECT_EQ(manifest->platforms.at("linux-x86_64"), (PlatformEntry{"https://example.invalid/a.tar.gz", "c2ln"}));
  EXPECT_EQ(manifest->platforms.size(), 2u);
  // The date as the manifest's own offset states it, not the UTC date.
  EXPECT_EQ(release_of(*manifest), (update::Release{"0.5.0-rc.1", "2026-03-01", "Faster board"}));
  // The opposite direction: 00:30 at +09:00 is 15:30 on 1 March in UTC, yet the release must say 2
  // March. The empty platforms object is accepted too.
  EXPECT_EQ(release_of(*parse_manifest(R"({"version": "1.0.0", "pub_date": "2026-03-02T00:30:00+09:00",
                                           "platforms": {}})")),
            (update::Release{"1.0.0", "2026-03-02", std::nullopt}));
  EXPECT_EQ(release_of(*parse_manifest(R"({"version": "1.0.0", "notes": null, "pub_date": null, "platforms": {}})")),
            (update::Release{"1.0.0", std::nullopt, std::nullopt}));
}

TEST(ManifestTest, RefusesWhatIsNotAManifest) {
  const char* entry = R"("linux-x86_64": {"url": "https://x", "signature": "s"})";
  // Adds a valid platforms object to the given members, so that a refusal comes from those members
  // and not from a missing entry.
  auto with = [&](const std::string& members) { return "{" + members + ", \"platforms\": {" + entry + "}}"; };
  const std::string cases[] = {
      "",
      "not json",
      "[]",
      R"({"version": "1.0.0"})",
      with(R"("version": 1)"),
      with(R"("version": "v1.0.0")"),
      with(R"("version": "1.0")"),
      with(R"("version": "1.0.0", "notes": 3)"),
      with(R"("version": "1.0.0", "pub_date": "2026-03-01")"),
      with(R"("version": "1.0.0", "pub_date": "2026-02-30T00:00:00Z")"),
      with(R"("version": "1.0.0", "pub_date": 20260301)"),
      with(R"("version": "1.0.0", "version": "9.0.0")"),
      R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"url": "https://x", "url": "https://y", "signature": "s"}}})",
      R"({"version": "1.0.0", "platforms": []})",
      R"({"version": "1.0.0", "platforms": {"linux-x86_64": "https://x"}})",
      R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"url": "https://x"}}})",
      R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"url": "https://x", "signature": null}}})",
      with(R"("version": "1.0.0", "notes": "\u00e9 ok", "x": "\xff")"),
      with(R"("version": "1.0.0", "notes": ")" + std::string(kMaxManifestBytes, 'n') + "\""),
  };
  for (const std::string& text : cases) {
    // Only the start of a failing text is printed, because the last case is longer than 1 MiB.
    EXPECT_FALSE(parse_manifest(text).has_value()) << text.substr(0, 200);
  }
  // The counterpart to the list: the same helper with just a good version is accepted, which shows
  // that its platform entry is not what gets the cases refused.
  EXPECT_TRUE(parse_manifest(with(R"("version": "1.0.0")")).has_value());
}

// rfind from position 0 can only match at the very start, so this is a prefix test; it holds for
// the "linux-unknown" fallback as well.
TEST(ManifestTest, NamesThisPlatform) { EXPECT_EQ(platform_key().rfind("linux-", 0), 0u); }

}  // namespace
}  // namespace tarnwick::update_client
