/*
 * Parses, orders and prints semantic versions. Parsing peels the text from the right: build
 * metadata after the first plus, then the pre-release after the first hyphen, then exactly three
 * numbers. Comparison relies on what parsing refuses, since numeric pre-release identifiers
 * without leading zeros can be ranked by length and then as text. A malformed part makes the whole
 * parse return nullopt, so no half-filled version gets out.
 */
#include "support/semver.h"

#include <algorithm>

namespace tarnwick::support {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }
// Also true for an empty view, so parse_number tests for that first.
bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

// "0" or digits without a leading zero, within 64 bits.
std::optional<uint64_t> parse_number(std::string_view s) {
  if (s.empty() || !all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  uint64_t value = 0;
  for (const char c : s) {
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, as unsigned arithmetic would wrap silently. With value
    // 1844674407370955161, a next digit 5 gives exactly UINT64_MAX and passes; 6 lowers the bound
    // by one and is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Splits at dots; every identifier non-empty and of [0-9A-Za-z-]. Numeric
// identifiers of a pre-release may not have leading zeros.
std::optional<std::vector<std::string>> parse_identifiers(std::string_view s, bool numeric_without_leading_zero) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t dot = s.find('.', start);
    const std::string_view piece =
        s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // A leading, trailing or doubled dot leaves an empty piece, so "a..b" is refused.
    if (piece.empty() || !std::all_of(piece.begin(), piece.end(), is_identifier_char)) return std::nullopt;
    if (numeric_without_leading_zero && all_digits(piece) && piece.size() > 1 && piece[0] == '0') return std::nullopt;
    out.emplace_back(piece);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

// Numeric identifiers carry no leading zeros, so the longer one is larger
// and equal lengths compare as text; no overflow for long digit runs.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_numeric = all_digits(a);
  const bool b_numeric = all_digits(b);
  if (a_numeric && b_numeric) {
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  // A numeric identifier ranks below one with a letter or hyphen: 99 comes before 1a.
  if (a_numeric) return std::strong_ordering::less;
  if (b_numeric) return std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += '.';
    out += part;
  }
  return out;
}

}  // namespace

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  if (a.pre_release.empty() || b.pre_release.empty()) {
    // False orders before true, so 1.0.0-rc is less than 1.0.0, and two releases are equal. Build
    // metadata takes no part.
    return a.pre_release.empty() <=> b.pre_release.empty();
  }
  const size_t common = std::min(a.pre_release.size(), b.pre_release.size());
  for (size_t i = 0; i < common; ++i) {
    if (auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) return c;
  }
  // With the shared identifiers equal, the shorter list is less: alpha before alpha.1.
  return a.pre_release.size() <=> b.pre_release.size();
}

std::string SemVer::to_string() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) out += "-" + joined(pre_release);
  if (!build.empty()) out += "+" + joined(build);
  return out;
}

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer version;
  std::string_view rest = text;
  // The plus must be cut first, because build metadata may contain hyphens: in 1.0.0+a-b there is
  // no pre-release.
  const size_t plus = rest.find('+');
  if (plus != std::string_view::npos) {
    auto build = parse_identifiers(rest.substr(plus + 1), false);
    if (!build) return std::nullopt;
    version.build = std::move(*build);
    rest = rest.substr(0, plus);
  }
  const size_t dash = rest.find('-');
  if (dash != std::string_view::npos) {
    auto pre = parse_identifiers(rest.substr(dash + 1), true);
    if (!pre) return std::nullopt;
    version.pre_release = std::move(*pre);
    rest = rest.substr(0, dash);
  }
  uint64_t* const parts[] = {&version.major, &version.minor, &version.patch};
  for (size_t i = 0; i < 3; ++i) {
    const size_t dot = rest.find('.');
    const bool last = i == 2;
    if (last != (dot == std::string_view::npos)) return std::nullopt;
    const std::optional<uint64_t> number = parse_number(last ? rest : rest.substr(0, dot));
    if (!number) return std::nullopt;
    *parts[i] = *number;
    if (!last) rest = rest.substr(dot + 1);
  }
  return version;
}

}  // namespace tarnwick::support
