/*
 * Tests the star request from the inside out: first the parsing of a body, then one request
 * against a scripted client, then HttpStars running that request as a task with a bounded wait.
 * The recording client both supplies the answers and keeps what was sent, so the tests can check
 * headers and limits as well as results. Failures of every kind tried here must come out as none,
 * and the task tests also check that a wait ends when it should.
 */
#include "github_client/http_stars.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "https/recording_client.h"
#include "testing/thread_tasks.h"

namespace tarnwick::github_client {
namespace {

using https::FailureKind;
using https::RecordingClient;
using https::ScriptedAnswer;
using std::chrono::milliseconds;

constexpr char kUrl[] = "https://api.example.test/repos/tarnwick/tarnwick";

TEST(ParseStarsTest, OnlyANonNegativeJsonIntegerIsACount) {
  // The accepted rows end at 18446744073709551615, which is 2^64 - 1; one more no longer fits an
  // unsigned integer and is read as a float. The forms 12.0 and 1e2 are whole numbers in value but
  // floats to the reader, so they are refused too. A nested or array-wrapped count is not found,
  // because only the top-level object is searched.
  const struct {
    const char* body;
    std::optional<uint64_t> expected;
  } cases[] = {
      {R"({"stargazers_count": 12})", 12},
      {R"({"stargazers_count": 0})", 0},
      {R"({"stargazers_count": 18446744073709551615})", UINT64_MAX},
      {R"({"name": "tarnwick", "stargazers_count": 12, "forks": 3})", 12},
      {R"({"stargazers_count": 18446744073709551616})", std::nullopt},
      {R"({"stargazers_count": 12.0})", std::nullopt},
      {R"({"stargazers_count": 12.5})", std::nullopt},
      {R"({"stargazers_count": 1e2})", std::nullopt},
      {R"({"stargazers_count": -1})", std::nullopt},
      {R"({"stargazers_count": "12"})", std::nullopt},
      {R"({"stargazers_count": null})", std::nullopt},
      {R"({"stargazers_count": true})", std::nullopt},
      {R"({"stars": 12})", std::nullopt},
      {R"({"repo": {"stargazers_count": 12}})", std::nullopt},
      {R"([{"stargazers_count": 12}])", std::nullopt},
      {R"(12)", std::nullopt},
      {R"({"stargazers_count": 12)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_stars(c.body), c.expected) << c.body;
}

// Each field differs from its default or is set outright, so RequestTest can see that request
// copies the address, authority file and limit into what it sends.
StarsEndpoint endpoint() { return StarsEndpoint{kUrl, std::filesystem::path("/tmp/ca.pem"), milliseconds(5000)}; }

TEST(RequestTest, AsksOnceWithTheServiceHeadersAndFollowsNoRedirect) {
  RecordingClient client;
  client.script(ScriptedAnswer::body(200, R"({"stargazers_count": 12})"));
  EXPECT_EQ(request(client, endpoint()), 12u);
  ASSERT_EQ(client.request_count(), 1u);
  const https::RecordedRequest sent = client.requests()[0];
  EXPECT_EQ(sent.url, kUrl);
  EXPECT_EQ(sent.header("User-Agent"), "Tarnwick/0.4.0");
  EXPECT_EQ(sent.header("Accept"), "application/vnd.github+json");
  EXPECT_EQ(sent.redirects, https::Redirects::kRefuse);
  ASSERT_TRUE(std::holds_alternative<https::TotalLimit>(sent.limit));
  EXPECT_EQ(std::get<https::TotalLimit>(sent.limit).total, milliseconds(5000));
  EXPECT_EQ(sent.ca_file, std::filesystem::path("/tmp/ca.pem"));
}

TEST(RequestTest, OnlyASuccessfulAnswerWithACountGivesOne) {
  const struct {
    const char* name;
    ScriptedAnswer answer;
    std::optional<uint64_t> expected;
  } cases[] = {
      {"200", ScriptedAnswer::body(200, R"({"stargazers_count": 12})"), 12},
      {"299", ScriptedAnswer::body(299, R"({"stargazers_count": 12})"), 12},
      // Bytes that are not UTF-8 elsewhere in the record do not hide the count.
      {"not UTF-8", ScriptedAnswer::body(200, "{\"description\": \"\xff\xfe\", \"stargazers_count\": 12}"), 12},
      {"199", ScriptedAnswer::body(199, R"({"stargazers_count": 12})"), std::nullopt},
      {"301", ScriptedAnswer::body(301, R"({"stargazers_count": 12})"), std::nullopt},
      {"403", ScriptedAnswer::body(403, R"({"message": "rate limited"})"), std::nullopt},
      {"404", ScriptedAnswer::body(404, R"({"message": "Not Found"})"), std::nullopt},
      {"500", ScriptedAnswer::body(500, ""), std::nullopt},
      {"not JSON", ScriptedAnswer::body(200, "<html>"), std::nullopt},
      {"time-out", ScriptedAnswer::fail(FailureKind::kTimedOut, 28), std::nullopt},
      {"TLS", ScriptedAnswer::fail(FailureKind::kTls, 60), std::nullopt},
      {"too large", ScriptedAnswer::body(200, std::string(kMaxRecordBytes + 1, ' ')), std::nullopt},
  };
  for (const auto& c : cases) {
    // A new client for each row keeps one row's script and recorded requests from reaching the
    // next.
    RecordingClient client;
    client.script(c.answer);
    EXPECT_EQ(request(client, endpoint()), c.expected) << c.name;
  }
}

TEST(RequestTest, AnAddressThatIsNotHttpsIsNeverAsked) {
  RecordingClient client;
  client.script(ScriptedAnswer::body(200, R"({"stargazers_count": 12})"));
  StarsEndpoint plain = endpoint();
  plain.url = "http://api.example.test/repos/tarnwick/tarnwick";
  // The scripted body would give 12 if it were delivered, and request does not look at the scheme
  // itself, so none here shows that the client refused the address.
  EXPECT_EQ(request(client, plain), std::nullopt);
}

// Joins a thread-backed spawner to a recording client. The client is shared because the job keeps
// its own reference to it, and so can outlive the HttpStars that started it.
struct StarsFixture {
  testing::ThreadTasks tasks;
  std::shared_ptr<RecordingClient> client = std::make_shared<RecordingClient>();
  HttpStars stars(milliseconds wait, StarsEndpoint where = endpoint()) {
    return HttpStars(tasks.spawner(), client, std::move(where), wait);
  }
};

TEST(HttpStarsTest, AnswersWhatTheRequestTaskFound) {
  StarsFixture f;
  f.client->script(ScriptedAnswer::body(200, R"({"stargazers_count": 12})"));
  // The wait is generous so that a slow machine does not turn a good answer into none; a reply
  // ends it early.
  EXPECT_EQ(f.stars(milliseconds(30'000)).stars(), 12u);
  EXPECT_EQ(f.tasks.spawned(), 1u);
}

TEST(HttpStarsTest, WithoutAnAddressThereIsNoCountAndNoRequest) {
  StarsFixture f;
  StarsEndpoint none = endpoint();
  none.url.clear();
  EXPECT_EQ(f.stars(milliseconds(30'000), none).stars(), std::nullopt);
  // The empty address is checked before anything is spawned, so not even a task that does nothing
  // is started.
  EXPECT_EQ(f.tasks.spawned(), 0u);
  EXPECT_EQ(f.client->request_count(), 0u);
}

// The wait gives up at its limit; the request goes on and its answer,
// when it comes, is dropped.
TEST(HttpStarsTest, NoAnswerWithinTheWaitLimitIsNoCountAndTheLateAnswerIsDropped) {
  StarsFixture f;
  f.client->script(ScriptedAnswer::body(200, R"({"stargazers_count": 12})"));
  f.client->close_gate();
  // The closed gate holds the request back past the 50 ms wait. The HttpStars is a temporary and
  // is gone after this statement, yet the job stays valid because it captured copies of the client
  // and endpoint.
  EXPECT_EQ(f.stars(milliseconds(50)).stars(), std::nullopt);
  EXPECT_EQ(f.client->request_count(), 1u);
  f.client->open_gate();
  // Lets the late job finish, sending into a channel nobody reads any more, before the fixture is
  // destroyed.
  f.tasks.join();
}

// A spawner that cannot run the job closes its answer channel: the wait
// ends at once instead of running to its limit.
TEST(HttpStarsTest, AJobThatIsDroppedOrCannotStartEndsTheWaitAtOnce) {
  for (const bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "spawner throws" : "spawner drops the job");
    auto client = std::make_shared<RecordingClient>();
    HttpStars stars(
        [throws](std::function<void()>) {
          // Without the throw, the job is destroyed unrun when the spawner returns. It held the
          // last sender, so the channel closes and receive_for returns. With the throw, stars
          // catches it and answers none without waiting.
          if (throws) throw std::runtime_error("runtime gone");
        },
        client, endpoint(), std::chrono::minutes(10));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(stars.stars(), std::nullopt);
    // The wait limit is ten minutes, so finishing in under one shows that the wait was cut short
    // and did not run out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::minutes(1));
    EXPECT_EQ(client->request_count(), 0u);
  }
}

}  // namespace
}  // namespace tarnwick::github_client
