// Semantic versions (SemVer 2.0.0): parsing and precedence.
//
// A version is MAJOR.MINOR.PATCH with an optional pre-release ("-rc.1") and
// optional build metadata ("+build.5"). Parsing is strict: no leading "v",
// no blanks, no leading zeros in numeric parts, every part within 64 bits.
// Precedence ignores build metadata, so two versions that differ only there
// compare equal.
//
// Plain values; nothing here keeps state.
#ifndef TARNWICK_SUPPORT_SEMVER_H_
#define TARNWICK_SUPPORT_SEMVER_H_

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::support {

struct SemVer {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  // The dot-separated identifiers after "-", in order; empty for a release.
  std::vector<std::string> pre_release;
  // The dot-separated identifiers after "+"; never part of precedence.
  std::vector<std::string> build;

  // Precedence as SemVer defines it: numbers numerically, then a version
  // with a pre-release below the same version without one, then the
  // pre-release identifiers in turn (numeric ones numerically and below
  // alphanumeric ones, which compare in ASCII order; more identifiers rank
  // higher when all before are equal).
  friend std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
  // Equal precedence (build metadata ignored).
  friend bool operator==(const SemVer& a, const SemVer& b) { return (a <=> b) == 0; }

  // The canonical text: "1.2.3-rc.1+build.5".
  std::string to_string() const;
};

// Nothing when `text` is not exactly one semantic version.
std::optional<SemVer> parse_semver(std::string_view text);

}  // namespace tarnwick::support

#endif  // TARNWICK_SUPPORT_SEMVER_H_
