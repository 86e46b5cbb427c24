// The update client: reads the release manifest from the configured HTTPS
// address, says whether it names a newer release for this platform, and
// downloads that release's archive while checking its minisign signature.
//
// Limits. The manifest is small: one limit of 10 s covers the whole request.
// An archive may be large and the line slow, so its request has 10 s to
// connect and is then cut only when it moves fewer than 1,024 bytes a second
// for 10 s on end; its body may not pass 512 MiB (a larger announced length
// is refused before the body comes). Both requests follow redirects to https
// addresses only.
//
// Faults. A connection that cannot be made, breaks or runs out of time is
// offline; a TLS failure or any other failure of the client is blocked. A
// manifest that is not a 2xx answer, not a manifest, too large or without
// an entry for this platform is badManifest; an archive that is not a 2xx
// answer is offline. An address or redirect that is not https, and an
// archive past the cap, are corruptDownload. A signature that does not read,
// names another key, does not cover the archive or whose trusted comment is
// not "version:{the manifest's version}" is badSignature: the signature
// covers the archive alone, so without the comment an older signed archive
// could be served as a new release.
//
// An UpdateClient is immutable once built, so any number of threads may use
// one at once; every call blocks its caller for the length of its request.
#ifndef TARNWICK_UPDATE_CLIENT_UPDATE_CLIENT_H_
#define TARNWICK_UPDATE_CLIENT_UPDATE_CLIENT_H_

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "https/https_client.h"
#include "support/semver.h"
#include "update/update_records.h"
#include "update_client/minisign.h"

namespace tarnwick::update_client {

using update::UpdateFault;

template <typename T>
using Faulty = std::variant<T, UpdateFault>;

inline constexpr uint64_t kMaxArchiveBytes = uint64_t{512} << 20;

struct Limits {
  // The manifest request, from resolving the name to its last byte.
  std::chrono::milliseconds manifest_total{10'000};
  // The archive request: connecting, then the slowest pace it may keep for
  // the stall window before it is cut.
  std::chrono::milliseconds archive_connect{10'000};
  uint32_t archive_min_bytes_per_second = 1024;
  std::chrono::seconds archive_stall_window{10};
  uint64_t max_manifest_bytes = uint64_t{1} << 20;
  uint64_t max_archive_bytes = kMaxArchiveBytes;
  // How much the client takes from the connection at a time: an archive
  // then reports hundreds of pieces, not tens of thousands.
  size_t receive_buffer_bytes = 64 * 1024;
};

// Where updates come from: build settings of the desktop application.
struct UpdateConfig {
  // The https address of the release manifest.
  std::string endpoint;
  // Base64 of the minisign public-key file.
  std::string public_key;
  // Trusted authorities for the update host; none: the system's store.
  std::optional<std::filesystem::path> ca_file;
};

// A newer release, as a check found it.
struct Update {
  update::Release release;
  // The archive's address and its signature (Base64 of the signature file),
  // from the manifest's entry for this platform.
  std::string url;
  std::string signature;
  friend bool operator==(const Update&, const Update&) = default;
};

// Called once per received piece of the archive, with the bytes received so
// far and the length the answer announced.
using DownloadProgress = std::function<void(uint64_t received, std::optional<uint64_t> total)>;

class UpdateClient {
 public:
  // Fails with unavailable when no address is configured, the address does
  // not parse as a URL, the public key does not read or the running version
  // is not a semantic version: the application then has no updater.
  static Faulty<UpdateClient> build(UpdateConfig config, std::string_view current_version, std::string platform,
                                    Limits limits = {});

  // Reads the manifest: a release newer than the running version, none when
  // there is none, or the fault.
  Faulty<std::optional<Update>> check(https::Client& client) const;

  // Downloads and verifies the archive of `update`. The signature is read
  // and its key compared before the archive is asked for. Returns the
  // archive's bytes (held once: the body as it arrived).
  Faulty<std::string> download(https::Client& client, const Update& update, const DownloadProgress& progress) const;

  const Limits& limits() const { return limits_; }

 private:
  UpdateClient(UpdateConfig config, PublicKey key, support::SemVer current, std::string platform, Limits limits);

  UpdateConfig config_;
  PublicKey key_;
  support::SemVer current_;
  std::string platform_;
  Limits limits_;
};

// The fault of a request that got no answer. `too_large` is the fault of a
// body past its cap (badManifest for the manifest, corruptDownload for the
// archive).
UpdateFault fault_of(const https::Failure& failure, UpdateFault too_large);

}  // namespace tarnwick::update_client

#endif  // TARNWICK_UPDATE_CLIENT_UPDATE_CLIENT_H_
