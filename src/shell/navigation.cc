/*
 * Decides what happens to an address the window is asked to open, and builds the addresses and
 * patterns that depend on the program's own origin. Both decisions rest on origin_of, which gives
 * lower-case text or nothing, so origins are compared as whole strings. decide_navigation tests
 * the program's own origin first, then goes by scheme and ends in refusal; ipc_origin_allowed
 * applies the same origin test to the request and to the document.
 */
#include "shell/navigation.h"

#include <algorithm>
#include <cctype>

namespace tarnwick::shell {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The scheme of an address, in lower case; none when it has no valid one.
std::optional<std::string> scheme_of(std::string_view uri) {
  // The first ':' must end the scheme: in "a/b:c" the loop meets '/' before it and gives none.
  size_t colon = uri.find(':');
  if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
  if (!std::isalpha(static_cast<unsigned char>(uri[0]))) return std::nullopt;
  for (size_t i = 1; i < colon; ++i) {
    unsigned char c = uri[i];
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return lower(uri.substr(0, colon));
}

}  // namespace

std::optional<std::string> origin_of(std::string_view uri) {
  std::optional<std::string> scheme = scheme_of(uri);
  if (!scheme) return std::nullopt;
  // Lower-casing keeps the length, so the scheme's size also finds the ':' in the original text.
  std::string_view rest = uri.substr(scheme->size() + 1);
  if (rest.substr(0, 2) != "//") return std::nullopt;
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  return *scheme + "://" + lower(authority);
}

std::string host_script_pattern(std::string_view origin) {
  size_t authority = origin.find("://");
  std::string_view host = authority == std::string_view::npos ? std::string_view() : origin.substr(authority + 3);
  // The port follows the last ':' that is not inside an IPv6 address's
  // brackets.
  size_t colon = host.rfind(':');
  if (colon != std::string_view::npos && host.find(']', colon) == std::string_view::npos) {
    std::string_view port = host.substr(colon + 1);
    if (std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) {
      origin.remove_suffix(host.size() - colon);
    }
  }
  return std::string(origin) + "/*";
}

NavigationVerdict decide_navigation(std::string_view app_origin, const Navigation& navigation) {
  std::optional<std::string> origin = origin_of(navigation.uri);
  if (origin && *origin == lower(app_origin)) {
    return navigation.new_window ? NavigationVerdict::kRefuse : NavigationVerdict::kAllow;
  }
  std::optional<std::string> scheme = scheme_of(navigation.uri);
  if (!scheme) return NavigationVerdict::kRefuse;
  if (*scheme == "http" || *scheme == "https") {
    return origin ? NavigationVerdict::kOpenExternally : NavigationVerdict::kRefuse;
  }
  if (*scheme == "mailto") return NavigationVerdict::kOpenExternally;
  // An empty frame of the page's own (an iframe before it loads).
  if (!navigation.new_window && (navigation.uri == "about:blank" || navigation.uri == "about:srcdoc")) {
    return NavigationVerdict::kAllow;
  }
  return NavigationVerdict::kRefuse;
}

bool ipc_origin_allowed(std::string_view app_origin, std::optional<std::string_view> request_origin,
                        std::string_view document_uri) {
  if (!request_origin || lower(*request_origin) != lower(app_origin)) return false;
  std::optional<std::string> document = origin_of(document_uri);
  return document && *document == lower(app_origin);
}

std::string page_ended_address(std::string_view start_url, PageEnd end) {
  std::string_view reason = end == PageEnd::kCrashed ? "crashed" : end == PageEnd::kOutOfMemory ? "memory" : "ended";
  // Without a '#', min turns npos into the size, so the last substr adds nothing instead of
  // throwing.
  const size_t fragment = std::min(start_url.find('#'), start_url.size());
  std::string_view address = start_url.substr(0, fragment);
  std::string out(address);
  out += address.find('?') == std::string_view::npos ? '?' : '&';
  out += kPageEndedParameter;
  out += '=';
  out += reason;
  out += start_url.substr(fragment);
  return out;
}

}  // namespace tarnwick::shell
