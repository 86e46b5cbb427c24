// The libcurl client against a real TLS server on loopback, with a
// certificate authority made for this run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "https/https_client.h"
#include "loopback_server.h"
#include "support/json.h"

namespace tarnwick::https {
namespace {

using std::chrono::milliseconds;
using support::Json;
using testing::ClosedPort;
using testing::LoopbackServer;

// Wraps the routes in the settings these tests share. The default of ten requests leaves room
// above the four that the body cap test makes, the highest number here.
Json script(Json routes, int max_requests = 10) {
  return Json{{"routes", std::move(routes)}, {"max_requests", max_requests}, {"lifetime_ms", 20000}};
}

// A request that verifies against the authority the server announced. It reads the port and the CA
// file that start() fills in, so assert started() before calling it. The ten second limit is a
// default that the timing tests replace.
Request trusted(const LoopbackServer& server, std::string_view path) {
  Request request;
  request.url = server.url(path);
  request.ca_file = server.ca_file();
  request.limit = TotalLimit{milliseconds(10'000)};
  return request;
}

TEST(HttpsLoopbackTest, GetSendsItsHeadersAndAnswersStatusAndBody) {
  // A status other than 200 shows that the client passes on what it received instead of assuming
  // success.
  LoopbackServer server(script({{"/record", {{"status", 203}, {"body", "{\"ok\": true}\n"}}}}));
  ASSERT_TRUE(server.started());
  Request request = trusted(server, "/record");
  // libcurl drops a header written as a name and a colon with no value, so the empty one checks
  // that the client asks for it in the form that does get sent.
  request.headers = {{"User-Agent", "Probe/1"}, {"Accept", "application/json"}, {"X-Empty", ""}};
  const Outcome outcome = CurlClient().get(request);
  ASSERT_TRUE(outcome.answered()) << outcome.failure().detail;
  EXPECT_EQ(outcome.response().status, 203);
  EXPECT_EQ(outcome.response().body, "{\"ok\": true}\n");
  const auto logged = server.requests();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].method, "GET");
  EXPECT_EQ(logged[0].path, "/record");
  EXPECT_EQ(logged[0].header("User-Agent"), "Probe/1");
  EXPECT_EQ(logged[0].header("Accept"), "application/json");
  // A missing header would come back as nullopt, which is not equal to an empty string, so this
  // proves the header arrived.
  EXPECT_EQ(logged[0].header("X-Empty"), "");
}

// Each piece is reported with the running count; the total is the length
// the answer announced, or none for a chunked answer.
TEST(HttpsLoopbackTest, TheChunkCallbackSeesEveryPieceWithTheAnnouncedLength) {
  const std::string body = "0123456789abcdef";
  // The same 16 bytes go out twice, once with their length announced and once in chunks of 4
  // without it.
  LoopbackServer server(
      script({{"/sized", {{"body", body}}}, {"/chunked", {{"body", body}, {"chunked", true}, {"chunk_size", 4}}}}));
  ASSERT_TRUE(server.started());
  for (const char* path : {"/sized", "/chunked"}) {
    SCOPED_TRACE(path);
    std::string seen;
    uint64_t last_received = 0;
    std::vector<std::optional<uint64_t>> totals;
    Request request = trusted(server, path);
    request.on_chunk = [&](std::string_view chunk, uint64_t received, std::optional<uint64_t> total) {
      // The piece is appended before the comparison because the count includes the current piece:
      // pieces of 4 bytes would report 4, 8, 12 and 16. How the body is split is not checked,
      // since the transport may merge pieces.
      seen += chunk;
      EXPECT_EQ(received, seen.size());
      last_received = received;
      totals.push_back(total);
    };
    const Outcome outcome = CurlClient().get(request);
    ASSERT_TRUE(outcome.answered()) << outcome.failure().detail;
    EXPECT_EQ(outcome.response().body, body);
    EXPECT_EQ(seen, body);
    EXPECT_EQ(last_received, body.size());
    // Without this, a callback that was not called would let the loop over the totals pass with
    // nothing to compare.
    ASSERT_FALSE(totals.empty());
    // The total is 16 for /sized and nullopt for /chunked, and must be the same in every call for
    // one answer.
    const std::optional<uint64_t> expected_total =
        std::string(path) == "/sized" ? std::optional<uint64_t>(body.size()) : std::nullopt;
    for (const auto& total : totals) EXPECT_EQ(total, expected_total);
  }
  // A callback that throws ends the request instead of unwinding through
  // libcurl.
  Request request = trusted(server, "/chunked");
  // libcurl is C code, so an exception must not cross its frames. The client has to stop it at the
  // callback and report it as kOther.
  request.on_chunk = [](std::string_view, uint64_t, std::optional<uint64_t>) { throw std::runtime_error("full"); };
  const Outcome outcome = CurlClient().get(request);
  ASSERT_FALSE(outcome.answered());
  EXPECT_EQ(outcome.failure().kind, FailureKind::kOther);
}

// The cap is inclusive: a 64 byte body fails at 63 and passes at 64. The announced length can be
// refused from the headers, while the chunked body has to be counted as it arrives: 16, 32 and 48
// still fit under 63, and only the last chunk goes over.
TEST(HttpsLoopbackTest, ABodyAboveTheCapIsTooLargeWhetherAnnouncedOrNot) {
  const std::string body(64, 'x');
  LoopbackServer server(
      script({{"/sized", {{"body", body}}}, {"/chunked", {{"body", body}, {"chunked", true}, {"chunk_size", 16}}}}));
  ASSERT_TRUE(server.started());
  for (const char* path : {"/sized", "/chunked"}) {
    SCOPED_TRACE(path);
    Request request = trusted(server, path);
    request.max_body_bytes = 63;
    const Outcome over = CurlClient().get(request);
    ASSERT_FALSE(over.answered());
    EXPECT_EQ(over.failure().kind, FailureKind::kTooLarge);
    request.max_body_bytes = 64;
    const Outcome at = CurlClient().get(request);
    ASSERT_TRUE(at.answered()) << at.failure().detail;
    EXPECT_EQ(at.response().body, body);
  }
}

// The request leaves its redirect policy at the default, which hands the 301 back as an ordinary
// answer. The single log entry shows that /elsewhere was not fetched behind the caller's back.
TEST(HttpsLoopbackTest, ARefusedRedirectIsTheAnswerAndItsLocationIsNeverAsked) {
  LoopbackServer server(
      script({{"/moved", {{"redirect", "{https}/elsewhere"}}}, {"/elsewhere", {{"body", "followed"}}}}));
  ASSERT_TRUE(server.started());
  const Outcome outcome = CurlClient().get(trusted(server, "/moved"));
  ASSERT_TRUE(outcome.answered()) << outcome.failure().detail;
  EXPECT_EQ(outcome.response().status, 301);
  const auto logged = server.requests();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].path, "/moved");
}

TEST(HttpsLoopbackTest, AFollowedRedirectMayLeadOnlyToHttps) {
  LoopbackServer server(script({{"/to-https", {{"status", 302}, {"redirect", "{https}/elsewhere"}}},
                                {"/to-http", {{"status", 302}, {"redirect", "{http}/elsewhere"}}},
                                {"/elsewhere", {{"body", "followed"}}}}));
  ASSERT_TRUE(server.started());
  Request request = trusted(server, "/to-https");
  request.redirects = Redirects::kFollowHttpsOnly;
  const Outcome followed = CurlClient().get(request);
  ASSERT_TRUE(followed.answered()) << followed.failure().detail;
  EXPECT_EQ(followed.response().status, 200);
  EXPECT_EQ(followed.response().body, "followed");

  // Only the URL changes. The follow policy stays on, so the refusal below comes from the scheme
  // of the target.
  request.url = server.url("/to-http");
  const Outcome refused = CurlClient().get(request);
  ASSERT_FALSE(refused.answered());
  EXPECT_EQ(refused.failure().kind, FailureKind::kNotHttps);
  std::vector<std::string> paths;
  for (const auto& logged : server.requests()) paths.push_back(logged.path);
  // /elsewhere appears once, from the HTTPS redirect. /to-http is logged because it is itself
  // asked over HTTPS; the refusal comes afterwards, at its redirect target.
  EXPECT_THAT(paths, ::testing::ElementsAre("/to-https", "/elsewhere", "/to-http"));
}

TEST(HttpsLoopbackTest, ASlowAnswerRunsIntoTheTotalLimit) {
  LoopbackServer server(script({{"/slow", {{"delay_ms", 5000}, {"body", "late"}}}}));
  ASSERT_TRUE(server.started());
  Request request = trusted(server, "/slow");
  // The server waits 5000 ms and the limit is 300 ms, a gap wide enough that a slow machine does
  // not change the result.
  request.limit = TotalLimit{milliseconds(300)};
  const Outcome outcome = CurlClient().get(request);
  ASSERT_FALSE(outcome.answered());
  EXPECT_EQ(outcome.failure().kind, FailureKind::kTimedOut);
  // Zero is libcurl's success code, so a nonzero value shows that the failure carries the error
  // libcurl reported.
  EXPECT_NE(outcome.failure().curl_code, 0);
}

// A transfer that stops moving is cut by the low-speed rule even though no
// total limit is set; what came before the stall was seen.
TEST(HttpsLoopbackTest, AStalledTransferIsCutByTheLowSpeedRule) {
  // The body is 4096 bytes long, but the server stops after 100 and leaves the transfer hanging.
  LoopbackServer server(
      script({{"/stall", {{"body", std::string(4096, 's')}, {"stall", true}, {"stall_after", 100}}}}));
  ASSERT_TRUE(server.started());
  Request request = trusted(server, "/stall");
  // This replaces the TotalLimit set by trusted(), so the kTimedOut below cannot come from a total
  // limit.
  request.limit = StallLimit{milliseconds(5000), 1000, std::chrono::seconds(1)};
  uint64_t seen = 0;
  // A failed outcome has no response to read, so the callback is what records how far the transfer
  // got.
  request.on_chunk = [&](std::string_view, uint64_t received, std::optional<uint64_t>) { seen = received; };
  const Outcome outcome = CurlClient().get(request);
  ASSERT_FALSE(outcome.answered());
  EXPECT_EQ(outcome.failure().kind, FailureKind::kTimedOut);
  EXPECT_EQ(seen, 100u);
}

// The server announces 100 bytes and closes after 10. The client must report a broken connection
// rather than answer with a short body, and the kind differs from the timeout of a stalled
// transfer.
TEST(HttpsLoopbackTest, AConnectionClosedBeforeTheAnnouncedLengthBroke) {
  LoopbackServer server(
      script({{"/cut", {{"body", std::string(100, 'c')}, {"truncate", true}, {"truncate_after", 10}}}}));
  ASSERT_TRUE(server.started());
  const Outcome outcome = CurlClient().get(trusted(server, "/cut"));
  ASSERT_FALSE(outcome.answered());
  EXPECT_EQ(outcome.failure().kind, FailureKind::kConnectionBroke);
}

// Without the run's own authority the server's certificate is not trusted.
TEST(HttpsLoopbackTest, AnUntrustedCertificateIsATlsFailure) {
  LoopbackServer server(script({{"/record", {{"body", "secret"}}}}));
  ASSERT_TRUE(server.started());
  Request request = trusted(server, "/record");
  // With no CA file of its own the request falls back on the default trust, which does not know an
  // authority made for this run.
  request.ca_file.reset();
  const Outcome outcome = CurlClient().get(request);
  ASSERT_FALSE(outcome.answered());
  EXPECT_EQ(outcome.failure().kind, FailureKind::kTls);
  // The handshake fails before any HTTP is sent, so neither the path nor the headers reach the
  // server.
  EXPECT_TRUE(server.requests().empty());
}

// The request needs no CA file because it fails at the TCP connection, before TLS begins. The port
// object must outlive the request, as it keeps the port reserved.
TEST(HttpsLoopbackTest, AClosedPortIsAFailedConnection) {
  ClosedPort port;
  Request request;
  request.url = port.url("/record");
  request.limit = TotalLimit{milliseconds(5000)};
  const Outcome outcome = CurlClient().get(request);
  ASSERT_FALSE(outcome.answered());
  EXPECT_EQ(outcome.failure().kind, FailureKind::kConnectFailed);
}

}  // namespace
}  // namespace tarnwick::https
