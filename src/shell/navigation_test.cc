/*
 * Checks the navigation rules with tables of addresses and expected answers, calling the functions
 * directly without a web view. Many cases are near misses, such as another port, a longer host
 * name or user information before the host, where a looser comparison would answer differently.
 * The last test joins two functions: an address built by page_ended_address must still be allowed
 * by decide_navigation.
 */
#include "shell/navigation.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::shell {
namespace {

// Has no trailing slash, since origin_of stops before the first '/' and the whole strings are
// compared.
constexpr std::string_view kApp = "tarnwick-app://localhost";

TEST(NavigationTest, KeepsTheWindowOnItsOwnOrigin) {
  using enum NavigationVerdict;
  struct Case {
    std::string uri;
    bool new_window;
    NavigationVerdict verdict;
  };
  // The upper-case row of the program's own address passes because both sides are lowered before
  // the comparison. "localhost.evil" and "localhost:8080" are other authorities, and as their
  // scheme is neither web nor mail they are refused rather than opened outside. The "about:"
  // addresses are matched by their exact text, which is why "about:config" is refused.
  const Case cases[] = {
      {"tarnwick-app://localhost/", false, kAllow},
      {"tarnwick-app://localhost/index.html?x#y", false, kAllow},
      {"TARNWICK-APP://LOCALHOST/index.html", false, kAllow},
      {"tarnwick-app://localhost", false, kAllow},
      // No second window, not even of the page itself.
      {"tarnwick-app://localhost/index.html", true, kRefuse},
      {"tarnwick-app://localhost.evil/", false, kRefuse},
      {"tarnwick-app://localhost:8080/", false, kRefuse},
      {"tarnwick-app://user@localhost/", false, kRefuse},
      {"https://example.com/a", false, kOpenExternally},
      {"https://example.com/a", true, kOpenExternally},
      {"HTTP://example.com", false, kOpenExternally},
      {"mailto:someone@example.com", false, kOpenExternally},
      {"mailto:someone@example.com", true, kOpenExternally},
      {"http:no-authority", false, kRefuse},
      // What a dropped file or a crafted link would open.
      {"file:///etc/passwd", false, kRefuse},
      {"file:///home/me/shot.png", true, kRefuse},
      {"data:text/html,<script>1</script>", false, kRefuse},
      {"javascript:alert(1)", false, kRefuse},
      {"blob:tarnwick-app://localhost/1234", false, kRefuse},
      {"ipc://localhost/list_projects", false, kRefuse},
      {"tarnwick-attachment://localhost/p/K/attachments/a.png", false, kRefuse},
      {"ftp://example.com/", false, kRefuse},
      {"about:blank", false, kAllow},
      {"about:srcdoc", false, kAllow},
      {"about:blank", true, kRefuse},
      {"about:config", false, kRefuse},
      {"", false, kRefuse},
      {"no scheme at all", false, kRefuse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decide_navigation(kApp, {c.uri, c.new_window}), c.verdict) << c.uri << " new window " << c.new_window;
  }
}

TEST(NavigationTest, TheDevelopmentServerIsTheOriginOfADevelopmentBuild) {
  constexpr std::string_view dev = "http://localhost:1420";
  EXPECT_EQ(decide_navigation(dev, {"http://localhost:1420/src/main.tsx"}), NavigationVerdict::kAllow);
  // Only the port differs, which makes it another origin; being http, it goes to the system
  // opener.
  EXPECT_EQ(decide_navigation(dev, {"http://localhost:1421/"}), NavigationVerdict::kOpenExternally);
  // This origin has no special place in decide_navigation: it is allowed only when it is the one
  // passed as app_origin.
  EXPECT_EQ(decide_navigation(dev, {"tarnwick-app://localhost/"}), NavigationVerdict::kRefuse);
}

TEST(NavigationTest, TheHostScriptPatternLeavesThePortOut) {
  struct Case {
    std::string_view origin;
    std::string_view pattern;
  };
  // The row ending in ':' has an empty port. The last row has colons only inside the brackets,
  // where no port may be looked for.
  const Case cases[] = {
      {"tarnwick-app://localhost", "tarnwick-app://localhost/*"},
      {"http://localhost:1420", "http://localhost/*"},
      {"http://127.0.0.1:8080", "http://127.0.0.1/*"},
      {"http://localhost:", "http://localhost/*"},
      {"http://[::1]:1420", "http://[::1]/*"},
      {"http://[::1]", "http://[::1]/*"},
  };
  for (const Case& c : cases) EXPECT_EQ(host_script_pattern(c.origin), c.pattern) << c.origin;
}

TEST(NavigationTest, CallsComeOnlyFromTheProgramsOwnPage) {
  struct Case {
    std::optional<std::string_view> origin;
    std::string_view document;
    bool allowed;
  };
  // The text "null", which browsers send for an opaque origin, is one more string that does not
  // match; nullopt is a request that names no origin at all.
  const Case cases[] = {
      {"tarnwick-app://localhost", "tarnwick-app://localhost/index.html", true},
      {"tarnwick-app://localhost", "tarnwick-app://localhost/", true},
      {std::nullopt, "tarnwick-app://localhost/index.html", false},
      {"null", "tarnwick-app://localhost/index.html", false},
      {"https://example.com", "tarnwick-app://localhost/index.html", false},
      // The origin header right, but the view shows another document.
      {"tarnwick-app://localhost", "https://example.com/", false},
      {"tarnwick-app://localhost", "", false},
      {"tarnwick-app://localhost", "about:blank", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ipc_origin_allowed(kApp, c.origin, c.document), c.allowed)
        << c.origin.value_or("(none)") << " " << c.document;
  }
}

TEST(NavigationTest, APageLoadedAgainAfterItsProcessEndedIsToldWhy) {
  struct Case {
    std::string_view start;
    PageEnd end;
    std::string_view address;
  };
  // The parameter is joined by '?' when there is no query and by '&' when there is one. A fragment
  // must stay last, or the parameter would become part of it.
  const Case cases[] = {
      {"tarnwick-app://localhost/index.html", PageEnd::kCrashed,
       "tarnwick-app://localhost/index.html?pageEnded=crashed"},
      {"tarnwick-app://localhost/index.html", PageEnd::kOutOfMemory,
       "tarnwick-app://localhost/index.html?pageEnded=memory"},
      {"http://localhost:1420/", PageEnd::kEnded, "http://localhost:1420/?pageEnded=ended"},
      {"http://localhost:1420/?debug=1", PageEnd::kCrashed, "http://localhost:1420/?debug=1&pageEnded=crashed"},
      {"tarnwick-app://localhost/index.html#board", PageEnd::kCrashed,
       "tarnwick-app://localhost/index.html?pageEnded=crashed#board"},
  };
  for (const Case& c : cases) {
    // Each start address has an origin, which the dereference of origin_of below relies on.
    const std::string address = page_ended_address(c.start, c.end);
    EXPECT_EQ(address, c.address) << c.start;
    // Still the page's own: the window shows it and it may call the program.
    EXPECT_EQ(decide_navigation(*origin_of(c.start), {address}), NavigationVerdict::kAllow) << address;
  }
}

}  // namespace
}  // namespace tarnwick::shell
