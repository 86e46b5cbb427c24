/*
 * Checks which requests are turned away before anything is sent. A table runs refusal_of by itself
 * over addresses and headers, and a second test shows that CurlClient::get applies the same check.
 * No server is needed, because no request here reaches the network.
 */
#include "https/https_client.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::https {
namespace {

Request get(std::string url) {
  Request request;
  request.url = std::move(url);
  return request;
}

// What is refused before any connection is made.
TEST(RefusalTest, OnlyHttpsAddressesWithCleanHeadersGoOut) {
  // An empty expected kind means the request may go out. The upper-case HTTPS case passes because
  // the scheme is compared after libcurl has lower-cased it. "example.test/path" expects kOther,
  // not kNotHttps: without a scheme it already fails to parse.
  const struct {
    const char* url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<FailureKind> expected;
  } cases[] = {
      {"https://example.test/repos/a/b", {{"Accept", "application/json"}}, std::nullopt},
      {"HTTPS://example.test/", {}, std::nullopt},
      {"https://127.0.0.1:8443/x?y=1", {{"X-Empty", ""}}, std::nullopt},
      {"http://example.test/", {}, FailureKind::kNotHttps},
      {"ftp://example.test/", {}, FailureKind::kNotHttps},
      {"file:///etc/passwd", {}, FailureKind::kNotHttps},
      {"gopher://example.test/", {}, FailureKind::kNotHttps},
      {"example.test/path", {}, FailureKind::kOther},
      {"", {}, FailureKind::kOther},
      {"https://example.test/", {{"Accept", "a\r\nX-Injected: 1"}}, FailureKind::kOther},
      {"https://example.test/", {{"X-A\nB", "1"}}, FailureKind::kOther},
      {"https://example.test/", {{"X-A: B", "1"}}, FailureKind::kOther},
      {"https://example.test/", {{"", "1"}}, FailureKind::kOther},
  };
  for (const auto& c : cases) {
    Request request = get(c.url);
    request.headers = c.headers;
    const std::optional<Failure> refusal = refusal_of(request);
    // Must be an ASSERT: once both sides agree, a refusal guarantees that c.expected holds a value
    // to dereference.
    ASSERT_EQ(refusal.has_value(), c.expected.has_value()) << c.url;
    if (refusal) {
      EXPECT_EQ(refusal->kind, *c.expected) << c.url;
      // 0 shows that the refusal did not come from a libcurl transfer.
      EXPECT_EQ(refusal->curl_code, 0) << c.url;
    }
  }
}

TEST(RefusalTest, TheRealClientRefusesAPlainAddressWithoutConnecting) {
  CurlClient client;
  // Port 9 on loopback: nothing would answer, so a connection attempt would
  // show up as kConnectFailed instead.
  const Outcome outcome = client.get(get("http://127.0.0.1:9/"));
  // Stops the test on an answer, since failure() would then throw.
  ASSERT_FALSE(outcome.answered());
  EXPECT_EQ(outcome.failure().kind, FailureKind::kNotHttps);
}

}  // namespace
}  // namespace tarnwick::https
