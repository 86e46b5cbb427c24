// The star count from the code-hosting service's REST API over HTTPS.
//
// request sends one GET for the repository's record and reads its
// "stargazers_count"; HttpStars runs that request as a task somewhere else
// and waits a bounded time for it, so a slow network never holds the
// caller for long. Every failure is no count.
//
// Threads: HttpStars::stars blocks its caller up to its wait limit; the
// request itself runs wherever the task spawner puts it, and when the wait
// runs out first its late answer is dropped. Any number of threads may call
// stars at once.
#ifndef TARNWICK_GITHUB_CLIENT_HTTP_STARS_H_
#define TARNWICK_GITHUB_CLIENT_HTTP_STARS_H_

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "github/star_count.h"
#include "https/https_client.h"
#include "support/task_spawner.h"

namespace tarnwick::github_client {

inline constexpr std::chrono::milliseconds kStarsLimit{5000};
inline constexpr std::string_view kAccept = "application/vnd.github+json";
// A repository record is a few kilobytes; anything near this is not one.
inline constexpr uint64_t kMaxRecordBytes = uint64_t{1} << 20;

struct StarsEndpoint {
  // The https address of the repository's record; empty: no request is
  // made and there is no count.
  std::string url;
  // Trusted authorities for that host; none: the system's store.
  std::optional<std::filesystem::path> ca_file;
  // The limit of the whole request.
  std::chrono::milliseconds request_limit = kStarsLimit;
};

// "Tarnwick/" and the package version.
std::string user_agent();

// The value of "stargazers_count" in a JSON object, when it is a JSON
// integer from 0 to 2^64 - 1; none for anything else (not JSON, not an
// object, missing, a string, a fraction or exponent form, negative, too
// large).
std::optional<uint64_t> parse_stars(std::string_view text);

// One GET of the record with the User-Agent and Accept headers, no redirect
// followed, the endpoint's limit; a 2xx answer's body is read as UTF-8 (bytes
// that are not UTF-8 replaced) and parsed. Anything else is none.
std::optional<uint64_t> request(https::Client& client, const StarsEndpoint& endpoint);

class HttpStars final : public github::StarSource {
 public:
  HttpStars(support::TaskSpawner spawn, std::shared_ptr<https::Client> client, StarsEndpoint endpoint,
            std::chrono::milliseconds wait = kStarsLimit);

  // Runs request as a task and waits for it at most the wait limit. No
  // address, a job dropped unrun or no answer in time: none.
  std::optional<uint64_t> stars() override;

 private:
  const support::TaskSpawner spawn_;
  const std::shared_ptr<https::Client> client_;
  const StarsEndpoint endpoint_;
  const std::chrono::milliseconds wait_;
};

}  // namespace tarnwick::github_client

#endif  // TARNWICK_GITHUB_CLIENT_HTTP_STARS_H_
