/*
 * Takes an update from configuration to verified archive bytes in three steps. Building parses the
 * key and the running version once, a check turns the manifest into an Update or an empty result,
 * and a download takes that Update and feeds the archive to a signature verifier as it arrives.
 * Each step returns its value or an UpdateFault in one variant, so callers must look at which
 * alternative they hold. Transport failures of both requests pass through one mapping.
 */
#include "update_client/update_client.h"

#include <utility>

#include "update_client/manifest.h"

namespace tarnwick::update_client {
namespace {

bool is_success(long status) { return status >= 200 && status <= 299; }

}  // namespace

UpdateFault fault_of(const https::Failure& failure, UpdateFault too_large) {
  switch (failure.kind) {
    case https::FailureKind::kConnectFailed:
    case https::FailureKind::kConnectionBroke:
    case https::FailureKind::kTimedOut:
      return UpdateFault::kOffline;
    case https::FailureKind::kTls:
    case https::FailureKind::kOther:
      return UpdateFault::kBlocked;
    case https::FailureKind::kNotHttps:
      return UpdateFault::kCorruptDownload;
    case https::FailureKind::kTooLarge:
      return too_large;
  }
  // Reached only by a value outside the listed kinds. The switch has no default label, so a
  // compiler that warns about unhandled enumerators can point out a newly added kind.
  return UpdateFault::kBlocked;
}

// The constructor is private, so outside code gets a new client only through these checks; the
// other methods rely on the key and version having parsed.
Faulty<UpdateClient> UpdateClient::build(UpdateConfig config, std::string_view current_version, std::string platform,
                                         Limits limits) {
  if (config.endpoint.empty()) return UpdateFault::kUnavailable;
  // An address of another scheme is a fault of each check (no request is
  // made); one that is no URL at all leaves the application without updates.
  https::Request probe;
  probe.url = config.endpoint;
  if (std::optional<https::Failure> refusal = https::refusal_of(probe);
      refusal && refusal->kind != https::FailureKind::kNotHttps) {
    return UpdateFault::kUnavailable;
  }
  auto key = parse_public_key_base64(config.public_key);
  if (!std::holds_alternative<PublicKey>(key)) return UpdateFault::kUnavailable;
  std::optional<support::SemVer> current = support::parse_semver(current_version);
  if (!current) return UpdateFault::kUnavailable;
  return UpdateClient(std::move(config), std::get<PublicKey>(key), std::move(*current), std::move(platform), limits);
}

UpdateClient::UpdateClient(UpdateConfig config, PublicKey key, support::SemVer current, std::string platform,
                           Limits limits)
    : config_(std::move(config)),
      key_(key),
      current_(std::move(current)),
      platform_(std::move(platform)),
      limits_(limits) {}

Faulty<std::optional<Update>> UpdateClient::check(https::Client& client) const {
  https::Request request;
  request.url = config_.endpoint;
  request.headers = {{"Accept", "application/json"}};
  request.limit = https::TotalLimit{limits_.manifest_total};
  request.redirects = https::Redirects::kFollowHttpsOnly;
  request.ca_file = config_.ca_file;
  request.max_body_bytes = limits_.max_manifest_bytes;
  const https::Outcome outcome = client.get(request);
  if (!outcome.answered()) return fault_of(outcome.failure(), UpdateFault::kBadManifest);
  if (!is_success(outcome.response().status)) return UpdateFault::kBadManifest;

  const std::optional<Manifest> manifest = parse_manifest(outcome.response().body);
  if (!manifest) return UpdateFault::kBadManifest;
  // An empty optional is a success, not a fault: running 0.5.0 against a manifest of 0.5.0 ends
  // here. This comes before the platform lookup, so a missing platform entry is a fault only when
  // the release is newer.
  if (!(manifest->version > current_)) return std::optional<Update>();
  const auto entry = manifest->platforms.find(platform_);
  if (entry == manifest->platforms.end()) return UpdateFault::kBadManifest;
  return std::optional<Update>(Update{release_of(*manifest), entry->second.url, entry->second.signature});
}

Faulty<std::string> UpdateClient::download(https::Client& client, const Update& update,
                                           const DownloadProgress& progress) const {
  auto signature = parse_signature_base64(update.signature);
  if (!std::holds_alternative<Signature>(signature)) return UpdateFault::kBadSignature;
  // The verifier is bound to the expected comment and must exist before the request, because the
  // chunk callback below feeds it from the first piece on.
  std::optional<ArchiveVerifier> verifier =
      ArchiveVerifier::start(key_, std::get<Signature>(signature), release_comment(update.release.version));
  if (!verifier) return UpdateFault::kBadSignature;

  https::Request request;
  request.url = update.url;
  request.headers = {{"Accept", "application/octet-stream"}};
  request.limit =
      https::StallLimit{limits_.archive_connect, limits_.archive_min_bytes_per_second, limits_.archive_stall_window};
  request.redirects = https::Redirects::kFollowHttpsOnly;
  request.ca_file = config_.ca_file;
  request.max_body_bytes = limits_.max_archive_bytes;
  request.receive_buffer_bytes = limits_.receive_buffer_bytes;
  request.chunks_of_success_only = true;
  // The callback holds verifier and progress by reference, so it must not run after this method
  // returns. Pieces have to reach the verifier in order and once each. An empty progress function
  // is allowed and skipped.
  request.on_chunk = [&](std::string_view piece, uint64_t received, std::optional<uint64_t> total) {
    verifier->update(piece);
    if (progress) progress(received, total);
  };
  https::Outcome outcome = client.get(request);
  if (!outcome.answered()) return fault_of(outcome.failure(), UpdateFault::kCorruptDownload);
  if (!is_success(outcome.response().status)) return UpdateFault::kOffline;
  // The outcome is not const, unlike in the check, so that the body can be moved out here; copying
  // it could hold a large archive in memory twice.
  std::string archive = std::move(outcome.response().body);
  // Only this call decides whether the signature holds. Until it succeeds the bytes are
  // unverified, and on failure they are dropped with the local string, so no caller receives them.
  if (!verifier->finish(archive)) return UpdateFault::kBadSignature;
  return archive;
}

}  // namespace tarnwick::update_client
