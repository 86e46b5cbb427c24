// The updater over the real HTTPS client against a scripted TLS server:
// every way the manifest and the archive can come back, with limits
// shortened for the test, and once each with the limits the application
// uses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "loopback_server.h"
#include "support/json.h"
#include "update_client/bundle_updater.h"
#include "update_client/signing_test_support.h"
#include "update_client/updater_test_support.h"

namespace tarnwick::update_client {
namespace {

using support::Json;
using testing::ClosedPort;
using testing::LoopbackServer;
using update::CheckOutcome;
using update::Release;
using update::StepOutcome;
using update::UpdateFault;

const Release kRelease{"0.5.0", "2026-03-01", "Fixes"};
const CheckOutcome kFound = std::optional<Release>(kRelease);
const StepOutcome kDone = std::monostate();

// Short limits: a stalled archive is cut after 1 s under 1,024 B/s. The
// manifest and the connection get a few seconds: a TLS handshake on a busy
// machine under a sanitizer can take over three.
Limits short_limits() {
  Limits limits;
  limits.manifest_total = std::chrono::seconds(6);
  limits.archive_connect = std::chrono::seconds(6);
  limits.archive_stall_window = std::chrono::seconds(1);
  return limits;
}
// The updater waits 5 s for a check: a check that needs a slow handshake must
// still come back found, and the case that answers late waits past it.
Waits short_waits() {
  Waits waits;
  waits.check = std::chrono::seconds(5);
  waits.download_message = std::chrono::seconds(5);
  return waits;
}

// Routes name the manifest and the archive with placeholders the test fills
// in: "$MANIFEST" as a body, "$ARCHIVE" as body_hex.
const Json kManifestRoute = {{"body", "$MANIFEST"}, {"template", true}};
const Json kArchiveRoute = {{"body_hex", "$ARCHIVE"}};

enum class Totals { kAnnounced, kNone, kNoProgress };

struct LoopbackCase {
  const char* name;
  Json routes;
  CheckOutcome check;
  // None: no download is tried.
  std::optional<StepOutcome> download = std::nullopt;
  Totals totals = Totals::kAnnounced;
  // Paths that must never have been asked for.
  std::vector<std::string> never_requested = {};
  size_t archive_size = 3000;
  bool real_limits = false;
  std::optional<uint64_t> archive_cap = std::nullopt;
  bool trust = true;
  // Under the short limits: how long the archive may stay under the stall
  // rate before it is cut.
  std::chrono::seconds stall_window = std::chrono::seconds(1);
  friend void PrintTo(const LoopbackCase& c, std::ostream* os) { *os << c.name; }
};

Json with(Json route, const Json& more) {
  for (const auto& [key, value] : more.items()) route[key] = value;
  return route;
}

Json routes(Json manifest = kManifestRoute, Json archive = kArchiveRoute) {
  return Json{{"/latest.json", std::move(manifest)}, {"/a.tar.gz", std::move(archive)}};
}

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

class UpdateLoopbackTest : public ::testing::TestWithParam<LoopbackCase> {};

TEST_P(UpdateLoopbackTest, AnswersAsTheCaseSays) {
  const LoopbackCase& c = GetParam();
  std::string archive(c.archive_size, '\0');
  for (size_t i = 0; i < archive.size(); ++i) archive[i] = static_cast<char>(i * 7 + 3);
  test_support::UpdaterFixture f(archive, c.real_limits ? Waits{} : short_waits());
  const std::string manifest = test_support::manifest_json("0.5.0", "{https}/a.tar.gz",
                                                           test_support::base64(f.keys.sign(archive, "version:0.5.0")));

  Json filled = c.routes;
  for (auto& [path, route] : filled.items()) {
    if (route.value("body", "") == "$MANIFEST") route["body"] = manifest;
    if (route.value("body_hex", "") == "$ARCHIVE") route["body_hex"] = hex(archive);
  }
  LoopbackServer server(Json{{"routes", filled}, {"max_requests", 10}, {"lifetime_ms", 40'000}});
  ASSERT_TRUE(server.started());

  f.parts.client = std::make_shared<https::CurlClient>();
  Limits limits = c.real_limits ? Limits{} : short_limits();
  if (!c.real_limits) limits.archive_stall_window = c.stall_window;
  if (c.archive_cap) limits.max_archive_bytes = *c.archive_cap;
  Faulty<UpdateClient> client =
      UpdateClient::build(UpdateConfig{server.url("/latest.json"), f.keys.public_key_base64(),
                                       c.trust ? std::optional<std::filesystem::path>(server.ca_file()) : std::nullopt},
                          "0.4.0", platform_key(), limits);
  ASSERT_TRUE(std::holds_alternative<UpdateClient>(client));
  BundleUpdater updater(std::get<UpdateClient>(std::move(client)), f.parts);

  EXPECT_EQ(updater.check(), c.check);
  // A check's late answer has come and gone before the download.
  f.tasks.join();
  if (c.download) {
    std::vector<std::pair<uint64_t, std::optional<uint64_t>>> seen;
    EXPECT_EQ(
        updater.download([&](uint64_t received, std::optional<uint64_t> total) { seen.emplace_back(received, total); }),
        *c.download);
    EXPECT_EQ(updater.holds_archive(), *c.download == kDone);
    switch (c.totals) {
      case Totals::kAnnounced:
        for (const auto& [received, total] : seen) EXPECT_EQ(total, archive.size());
        break;
      case Totals::kNone:
        ASSERT_FALSE(seen.empty());
        for (const auto& [received, total] : seen) EXPECT_EQ(total, std::nullopt);
        if (*c.download == kDone) {
          EXPECT_EQ(seen.back().first, archive.size());
        }
        break;
      case Totals::kNoProgress:
        EXPECT_TRUE(seen.empty());
        break;
    }
    if (*c.download == kDone) {
      EXPECT_FALSE(seen.empty());
    }
  }
  f.tasks.join();
  for (const auto& request : server.requests()) {
    for (const std::string& path : c.never_requested) EXPECT_NE(request.path, path);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateLoopbackTest,
    ::testing::Values(
        LoopbackCase{"Downloads", routes(), kFound, kDone},
        LoopbackCase{"ManifestNotJson", routes(Json{{"body", "<html>captive portal</html>"}}),
                     UpdateFault::kBadManifest},
        LoopbackCase{"ManifestWithDuplicateKeys",
                     routes(Json{{"body", R"({"version": "0.5.0", "version": "0.6.0", "platforms": {}})"}}),
                     UpdateFault::kBadManifest},
        LoopbackCase{"ManifestOverOneMebibyteRealValue", routes(Json{{"body", std::string((1 << 20) + 1, ' ') + "{}"}}),
                     UpdateFault::kBadManifest},
        LoopbackCase{"Manifest404", routes(Json{{"status", 404}, {"body", "$MANIFEST"}, {"template", true}}),
                     UpdateFault::kBadManifest},
        LoopbackCase{"Manifest500", routes(Json{{"status", 500}}), UpdateFault::kBadManifest},
        LoopbackCase{"ManifestAfterTheWait",
                     routes(with(kManifestRoute, {{"delay_ms", 7000}})),
                     UpdateFault::kOffline,
                     StepOutcome(UpdateFault::kCorruptDownload),
                     Totals::kNoProgress,
                     {"/a.tar.gz"}},
        LoopbackCase{"ManifestAfterTheWaitRealValue",
                     routes(with(kManifestRoute, {{"delay_ms", 11'000}})),
                     UpdateFault::kOffline,
                     StepOutcome(UpdateFault::kCorruptDownload),
                     Totals::kNoProgress,
                     {"/a.tar.gz"},
                     3000,
                     /*real_limits=*/true},
        // With the system's own authorities the client reads the whole
        // certificate store first, which under a sanitizer can outlast the
        // short limits: this case keeps the real ones.
        LoopbackCase{"UntrustedCertificate",
                     routes(),
                     UpdateFault::kBlocked,
                     std::nullopt,
                     Totals::kAnnounced,
                     {},
                     3000,
                     /*real_limits=*/true,
                     std::nullopt,
                     /*trust=*/false},
        LoopbackCase{"ManifestRedirectedToHttps",
                     Json{{"/latest.json", {{"redirect", "{https}/real.json"}}},
                          {"/real.json", kManifestRoute},
                          {"/a.tar.gz", kArchiveRoute}},
                     kFound, kDone},
        LoopbackCase{"ManifestRedirectedToHttp",
                     Json{{"/latest.json", {{"redirect", "{http}/real.json"}}}, {"/real.json", kManifestRoute}},
                     UpdateFault::kCorruptDownload,
                     std::nullopt,
                     Totals::kAnnounced,
                     {"/real.json"}},
        LoopbackCase{"Archive404", routes(kManifestRoute, Json{{"status", 404}, {"body", "gone"}}), kFound,
                     StepOutcome(UpdateFault::kOffline), Totals::kNoProgress},
        LoopbackCase{"ArchiveStalls",
                     routes(kManifestRoute, with(kArchiveRoute, {{"stall", true}, {"stall_after", 100}})), kFound,
                     StepOutcome(UpdateFault::kOffline)},
        LoopbackCase{"ArchiveStallsRealValue",
                     routes(kManifestRoute, with(kArchiveRoute, {{"stall", true}, {"stall_after", 100}})),
                     kFound,
                     StepOutcome(UpdateFault::kOffline),
                     Totals::kAnnounced,
                     {},
                     3000,
                     true},
        // 4,000 B/s for 7 s, past a 3 s window: slow, but never stalled.
        // Four times the floor, and a window of a few seconds, so that a
        // client or server held back by a busy two-core machine for a moment
        // still keeps every window above it.
        LoopbackCase{"ArchiveSlowButSteady",
                     routes(kManifestRoute, with(kArchiveRoute, {{"pace_ms", 200}, {"chunk_size", 800}})),
                     kFound,
                     kDone,
                     Totals::kAnnounced,
                     {},
                     28'000,
                     false,
                     std::nullopt,
                     true,
                     std::chrono::seconds(3)},
        // 4,000 B/s for 12 s, past the real 10 s.
        LoopbackCase{"ArchiveSlowButSteadyRealValue",
                     routes(kManifestRoute, with(kArchiveRoute, {{"pace_ms", 200}, {"chunk_size", 800}})),
                     kFound,
                     kDone,
                     Totals::kAnnounced,
                     {},
                     48'000,
                     true},
        LoopbackCase{"ArchiveChunked",
                     routes(kManifestRoute, with(kArchiveRoute, {{"chunked", true}, {"chunk_size", 500}})), kFound,
                     kDone, Totals::kNone},
        LoopbackCase{"ArchiveTruncated",
                     routes(kManifestRoute, with(kArchiveRoute, {{"truncate", true}, {"truncate_after", 1000}})),
                     kFound, StepOutcome(UpdateFault::kOffline)},
        LoopbackCase{"ArchiveRedirectedToHttps",
                     Json{{"/latest.json", kManifestRoute},
                          {"/a.tar.gz", {{"redirect", "{https}/real.tar.gz"}}},
                          {"/real.tar.gz", kArchiveRoute}},
                     kFound, kDone},
        LoopbackCase{"ArchiveRedirectedToHttp",
                     Json{{"/latest.json", kManifestRoute},
                          {"/a.tar.gz", {{"redirect", "{http}/real.tar.gz"}}},
                          {"/real.tar.gz", kArchiveRoute}},
                     kFound,
                     StepOutcome(UpdateFault::kCorruptDownload),
                     Totals::kNoProgress,
                     {"/real.tar.gz"}},
        // A length above the cap is refused before any of the body.
        LoopbackCase{"ArchiveAnnouncedPastTheCap",
                     routes(),
                     kFound,
                     StepOutcome(UpdateFault::kCorruptDownload),
                     Totals::kNoProgress,
                     {},
                     3000,
                     false,
                     /*archive_cap=*/1000},
        LoopbackCase{"ArchiveChunkedPastTheCap",
                     routes(kManifestRoute, with(kArchiveRoute, {{"chunked", true}, {"chunk_size", 500}})),
                     kFound,
                     StepOutcome(UpdateFault::kCorruptDownload),
                     Totals::kNone,
                     {},
                     3000,
                     false,
                     1000},
        LoopbackCase{"ArchiveAnnouncedPastTheCapRealValue",
                     routes(kManifestRoute, with(kArchiveRoute, {{"stall", true}, {"length", (512 << 20) + 1}})),
                     kFound,
                     StepOutcome(UpdateFault::kCorruptDownload),
                     Totals::kNoProgress,
                     {},
                     3000,
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateLoopbackClosedPortTest, NothingListeningIsOffline) {
  test_support::UpdaterFixture f;
  f.parts.client = std::make_shared<https::CurlClient>();
  ClosedPort closed;
  Faulty<UpdateClient> client = UpdateClient::build(
      UpdateConfig{closed.url("/latest.json"), f.keys.public_key_base64(), std::nullopt}, "0.4.0", platform_key());
  ASSERT_TRUE(std::holds_alternative<UpdateClient>(client));
  BundleUpdater updater(std::get<UpdateClient>(std::move(client)), f.parts);
  EXPECT_EQ(updater.check(), CheckOutcome(UpdateFault::kOffline));
}

}  // namespace
}  // namespace tarnwick::update_client
