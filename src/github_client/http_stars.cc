#include "github_client/http_stars.h"

#include <utility>

#include "support/json.h"
#include "support/reply_channel.h"
#include "support/utf8.h"

namespace tarnwick::github_client {

// What the request task sends back: the count, or none.
using StarsReply = std::optional<uint64_t>;

std::string user_agent() { return std::string("Tarnwick/") + TARNWICK_PACKAGE_VERSION; }

std::optional<uint64_t> parse_stars(std::string_view text) {
  const std::optional<support::Json> document = support::parse_json(text);
  if (!document || !document->is_object()) return std::nullopt;
  const auto member = document->find("stargazers_count");
  if (member == document->end()) return std::nullopt;
  // The reader keeps integers it can hold exactly as integers; a fraction,
  // an exponent or anything above 2^64 - 1 comes out as a float.
  if (member->is_number_unsigned()) return member->get<uint64_t>();
  if (member->is_number_integer() && member->get<int64_t>() >= 0) return member->get<uint64_t>();
  return std::nullopt;
}

std::optional<uint64_t> request(https::Client& client, const StarsEndpoint& endpoint) {
  https::Request get;
  get.url = endpoint.url;
  get.headers = {{"User-Agent", user_agent()}, {"Accept", std::string(kAccept)}};
  get.limit = https::TotalLimit{endpoint.request_limit};
  get.redirects = https::Redirects::kRefuse;
  get.ca_file = endpoint.ca_file;
  get.max_body_bytes = kMaxRecordBytes;
  const https::Outcome outcome = client.get(get);
  if (!outcome.answered()) return std::nullopt;
  const https::Response& response = outcome.response();
  if (response.status < 200 || response.status > 299) return std::nullopt;
  return parse_stars(support::to_utf8_lossy(response.body));
}

HttpStars::HttpStars(support::TaskSpawner spawn, std::shared_ptr<https::Client> client, StarsEndpoint endpoint,
                     std::chrono::milliseconds wait)
    : spawn_(std::move(spawn)), client_(std::move(client)), endpoint_(std::move(endpoint)), wait_(wait) {}

std::optional<uint64_t> HttpStars::stars() {
  if (endpoint_.url.empty() || !spawn_ || !client_) return std::nullopt;
  auto channel = std::make_shared<support::ReplyChannel<StarsReply>>();
  {
    // The job holds the only sending end: a job dropped unrun closes the
    // channel, and the wait ends at once.
    auto sender = std::make_shared<support::ReplySender<StarsReply>>(channel);
    try {
      spawn_([sender, client = client_, endpoint = endpoint_] {
        try {
          sender->send(request(*client, endpoint));
        } catch (...) {
        }
      });
    } catch (...) {
      return std::nullopt;
    }
  }
  const std::optional<StarsReply> answer = channel->receive_for(wait_);
  return answer ? *answer : std::nullopt;
}

}  // namespace tarnwick::github_client
