// The release manifest the update check reads from the configured address:
//
//   {"version": "0.5.0",                      a semantic version, no "v"
//    "notes": "...",                          optional
//    "pub_date": "2026-03-01T12:00:00Z",      optional, RFC 3339
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "..."}}}
//
// `signature` is the Base64 text of the archive's minisign signature file.
// Members of other names are ignored; a member given twice anywhere, a value
// of the wrong type, a version that is not a semantic version, a bad date,
// text that is not UTF-8 JSON or more than 1 MiB of it is refused. Which
// platform entry applies is the caller's question (platform_key).
//
// Pure functions; nothing here reads the network or the disk.
#ifndef TARNWICK_UPDATE_CLIENT_MANIFEST_H_
#define TARNWICK_UPDATE_CLIENT_MANIFEST_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "support/semver.h"
#include "support/time.h"
#include "update/update_records.h"

namespace tarnwick::update_client {

inline constexpr uint64_t kMaxManifestBytes = uint64_t{1} << 20;

struct PlatformEntry {
  std::string url;
  std::string signature;
  friend bool operator==(const PlatformEntry&, const PlatformEntry&) = default;
};

struct Manifest {
  // As the manifest writes it, and parsed.
  std::string version_text;
  support::SemVer version;
  std::optional<std::string> notes;
  std::optional<support::DateTime> pub_date;
  std::map<std::string, PlatformEntry> platforms;
};

// Nothing when the bytes are not a manifest as described above.
std::optional<Manifest> parse_manifest(std::string_view bytes);

// The release as the front end sees it: the version text, the publication
// date as "YYYY-MM-DD" in the offset the manifest wrote it in, the notes.
update::Release release_of(const Manifest& manifest);

// The manifest's name for the running platform: "linux-" and the machine
// (as uname reports it, e.g. "linux-x86_64").
std::string platform_key();

}  // namespace tarnwick::update_client

#endif  // TARNWICK_UPDATE_CLIENT_MANIFEST_H_
