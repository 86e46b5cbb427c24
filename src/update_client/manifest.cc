/*
 * Turns the bytes of a release manifest into a Manifest, or into nothing as soon as one check
 * fails. parse_manifest checks the size, parses the text while watching for repeated members, and
 * only then reads the version, notes, date and platform entries, so no partial result gets out.
 * release_of reduces an accepted manifest to the record for the front end, and platform_key builds
 * a name in the form the platforms map uses. No state is kept between calls.
 */
#include "update_client/manifest.h"

#include <sys/utsname.h>

#include <cstdio>
#include <set>
#include <vector>

#include "support/json.h"

namespace tarnwick::update_client {
namespace {

using support::Json;

// Parses `bytes` as JSON, refusing a document in which any object names a
// member twice (the reader would otherwise keep only one of them).
std::optional<Json> parse_without_duplicates(std::string_view bytes) {
  // One set of names for each object still open, innermost last, so "url" in two platform entries
  // is no duplicate while "url" twice in one entry is.
  std::vector<std::set<std::string>> open_objects;
  bool duplicate = false;
  const Json::parser_callback_t watch = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case Json::parse_event_t::key:
        if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second) duplicate = true;
        break;
      default:
        break;
    }
    // True keeps the value just parsed; false would drop it from the document. A duplicate is
    // therefore only noted here and refused after parsing.
    return true;
  };
  // With exceptions off, malformed or empty text comes back as a discarded value, which the next
  // line tests.
  Json value = Json::parse(bytes.begin(), bytes.end(), watch, /*allow_exceptions=*/false);
  if (value.is_discarded() || duplicate) return std::nullopt;
  return value;
}

// A member that may be absent or null; present, it must be a string.
bool read_optional_string(const Json& object, const char* key, std::optional<std::string>* out) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  *out = it->get<std::string>();
  return true;
}

bool read_string(const Json& object, const char* key, std::string* out) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return false;
  *out = it->get<std::string>();
  return true;
}

}  // namespace

std::optional<Manifest> parse_manifest(std::string_view bytes) {
  // Exactly kMaxManifestBytes still passes; anything longer is turned away before parsing costs
  // time or memory.
  if (bytes.size() > kMaxManifestBytes) return std::nullopt;
  const std::optional<Json> document = parse_without_duplicates(bytes);
  if (!document || !document->is_object()) return std::nullopt;

  Manifest manifest;
  if (!read_string(*document, "version", &manifest.version_text)) return std::nullopt;
  const std::optional<support::SemVer> version = support::parse_semver(manifest.version_text);
  if (!version) return std::nullopt;
  manifest.version = *version;

  if (!read_optional_string(*document, "notes", &manifest.notes)) return std::nullopt;
  std::optional<std::string> pub_date;
  if (!read_optional_string(*document, "pub_date", &pub_date)) return std::nullopt;
  if (pub_date) {
    manifest.pub_date = support::parse_rfc3339(*pub_date);
    if (!manifest.pub_date) return std::nullopt;
  }

  const auto platforms = document->find("platforms");
  if (platforms == document->end() || !platforms->is_object()) return std::nullopt;
  // One malformed entry refuses the whole manifest, even if it belongs to another platform. An
  // empty object passes and leaves the map empty.
  for (const auto& [name, entry] : platforms->items()) {
    if (!entry.is_object()) return std::nullopt;
    PlatformEntry read;
    if (!read_string(entry, "url", &read.url) || !read_string(entry, "signature", &read.signature)) {
      return std::nullopt;
    }
    manifest.platforms.emplace(name, std::move(read));
  }
  return manifest;
}

update::Release release_of(const Manifest& manifest) {
  update::Release release;
  release.version = manifest.version_text;
  if (manifest.pub_date) {
    // Ten characters and the terminating NUL for a four-digit year, as in "2026-03-01"; snprintf
    // would cut off anything beyond the buffer.
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", manifest.pub_date->year, manifest.pub_date->month,
                  manifest.pub_date->day);
    release.date = date;
  }
  release.notes = manifest.notes;
  return release;
}

std::string platform_key() {
  struct utsname name {};
  if (::uname(&name) != 0) return "linux-unknown";
  return std::string("linux-") + name.machine;
}

}  // namespace tarnwick::update_client
