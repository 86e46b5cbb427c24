// The star count over real HTTPS: the request as the server sees it, and
// every way of getting no count.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "github/star_count.h"
#include "github_client/http_stars.h"
#include "loopback_server.h"
#include "support/json.h"
#include "testing/thread_tasks.h"

namespace tarnwick::github_client {
namespace {

using std::chrono::milliseconds;
using support::Json;
using testing::ClosedPort;
using testing::LoopbackServer;

constexpr char kRecord[] = "/repos/tarnwick/tarnwick";

// The cap of 10 requests and the lifetime of 20,000 ms bound the server process of every test
// here. The lifetime has to stay above the longest delay_ms in use, 8000, or the server would be
// gone before its slow answer was due.
Json script(Json routes) { return Json{{"routes", std::move(routes)}, {"max_requests", 10}, {"lifetime_ms", 20000}}; }

// `extra` is merged last, so it can add keys such as delay_ms, and a status or body in it would
// replace the one built here.
Json record(int status, std::string body, Json extra = Json::object()) {
  Json route = {{"status", status}, {"body", std::move(body)}};
  route.update(extra);
  return route;
}

// Each ask builds a new HttpStars over the same tasks and client, so nothing an HttpStars
// remembers carries over from one case to the next.
struct Stars {
  testing::ThreadTasks tasks;
  std::shared_ptr<https::Client> client = std::make_shared<https::CurlClient>();

  std::optional<uint64_t> ask(StarsEndpoint endpoint, milliseconds wait = kStarsLimit) {
    return HttpStars(tasks.spawner(), client, std::move(endpoint), wait).stars();
  }
};

// The server's own authority goes into the endpoint, since its certificate is signed for the test
// alone.
StarsEndpoint at(const LoopbackServer& server, std::string_view path = kRecord) {
  return StarsEndpoint{server.url(path), server.ca_file(), kStarsLimit};
}

TEST(StarLoopbackTest, ASuccessfulAnswerGivesTheCountAndTheRequestCarriesTheServiceHeaders) {
  LoopbackServer server(script({{kRecord, record(200, R"({"full_name": "t/t", "stargazers_count": 12})")}}));
  ASSERT_TRUE(server.started());
  Stars stars;
  EXPECT_EQ(stars.ask(at(server)), 12u);
  const auto logged = server.requests();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].path, kRecord);
  EXPECT_EQ(logged[0].header("User-Agent"), "Tarnwick/0.4.0");
  EXPECT_EQ(logged[0].header("Accept"), "application/vnd.github+json");
}

TEST(StarLoopbackTest, ARedirectIsNoCountAndItsLocationIsNeverAsked) {
  // The target of the redirect is on the same server and would answer 12, so a client that
  // followed it would fail both checks: a count instead of none, and two logged requests instead
  // of one.
  LoopbackServer server(script({{kRecord, {{"redirect", "{https}/repos/renamed/renamed"}}},
                                {"/repos/renamed/renamed", record(200, R"({"stargazers_count": 12})")}}));
  ASSERT_TRUE(server.started());
  Stars stars;
  EXPECT_EQ(stars.ask(at(server)), std::nullopt);
  const auto logged = server.requests();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].path, kRecord);
}

TEST(StarLoopbackTest, RefusalsAndUnreachableHostsAreNoCount) {
  LoopbackServer server(script({{"/forbidden", record(403, R"({"message": "API rate limit exceeded"})")},
                                {"/trusted", record(200, R"({"stargazers_count": 12})")}}));
  ASSERT_TRUE(server.started());
  ClosedPort closed;
  Stars stars;
  StarsEndpoint untrusted = at(server, "/trusted");
  // Without the test's authority the handshake fails before a request is sent. The route itself
  // would answer 12, so a count here would mean the certificate went unchecked.
  untrusted.ca_file.reset();
  const struct {
    const char* name;
    StarsEndpoint endpoint;
  } cases[] = {
      {"403", at(server, "/forbidden")},
      {"404", at(server, "/missing")},
      {"untrusted certificate", untrusted},
      {"closed port", StarsEndpoint{closed.url(kRecord), server.ca_file(), kStarsLimit}},
  };
  for (const auto& c : cases) EXPECT_EQ(stars.ask(c.endpoint), std::nullopt) << c.name;
  // The untrusted server was never sent the request.
  for (const auto& logged : server.requests()) EXPECT_NE(logged.path, "/trusted");
}

// The wait gives up at its limit, and that attempt counts for the day: the
// next fetches make no request until 86,400 s have passed.
TEST(StarLoopbackTest, ASlowAnswerIsNoCountAtTheWaitLimitAndNoNewRequestWithinTheDay) {
  LoopbackServer server(script({{kRecord, record(200, R"({"stargazers_count": 12})", {{"delay_ms", 3000}})}}));
  ASSERT_TRUE(server.started());
  testing::ThreadTasks tasks;
  StarsEndpoint endpoint = at(server);
  // Three times in rising order: the caller waits 200 ms, the request may last 1000 ms, and the
  // server answers after 3000 ms. The wait therefore ends first, with the request still open.
  endpoint.request_limit = milliseconds(1000);
  auto source =
      std::make_shared<HttpStars>(tasks.spawner(), std::make_shared<https::CurlClient>(), endpoint, milliseconds(200));
  struct Clock final : support::Clock {
    uint64_t now_ms() override { return 0; }
    std::chrono::steady_clock::time_point monotonic_now() override { return instant; }
    std::chrono::steady_clock::time_point instant{std::chrono::hours(1)};
  };
  auto clock = std::make_shared<Clock>();
  github::StarCount count(source, clock);

  EXPECT_EQ(count.fetch(), std::nullopt);
  tasks.join();  // the request itself ends at its own limit
  EXPECT_EQ(server.requests().size(), 1u);
  // One second short of the 86,400, so still within the day; only the fake clock moves.
  clock->instant += std::chrono::seconds(86'399);
  EXPECT_EQ(count.fetch(), std::nullopt);
  EXPECT_EQ(tasks.spawned(), 0u);
  EXPECT_EQ(server.requests().size(), 1u);
}

// The one case with the real limits: the caller is held for 5 s, not for
// the server's 8.
TEST(StarLoopbackTest, TheRealWaitLimitIsFiveSeconds) {
  LoopbackServer server(script({{kRecord, record(200, R"({"stargazers_count": 12})", {{"delay_ms", 8000}})}}));
  ASSERT_TRUE(server.started());
  Stars stars;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(stars.ask(at(server)), std::nullopt);
  const auto waited = std::chrono::steady_clock::now() - started;
  // The lower bound shows that the wait ran out, not that the request failed early. The upper one
  // leaves 2.5 s for a slow machine, yet stays below the 8 s at which the answer would come.
  EXPECT_GE(waited, milliseconds(4900));
  EXPECT_LT(waited, milliseconds(7500));
}

}  // namespace
}  // namespace tarnwick::github_client
