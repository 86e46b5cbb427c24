// Where the window may go. The page's main frame stays on the program's own
// origin; web and mail addresses go to the system's default application
// instead; everything else (file: and data: addresses among them, which a
// file dropped on the window would otherwise open) is refused. No new window
// is ever opened.
//
// Pure functions of their arguments.
#ifndef TARNWICK_SHELL_NAVIGATION_H_
#define TARNWICK_SHELL_NAVIGATION_H_

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::shell {

// "scheme://host[:port]" of an address, scheme and host in lower case; none
// for an address without an authority (mailto:, data:, about:blank) or with
// user information in it.
std::optional<std::string> origin_of(std::string_view uri);

enum class NavigationVerdict {
  kAllow,           // let the web view go there
  kOpenExternally,  // refuse it, and hand the address to the system opener
  kRefuse,          // refuse it
};

struct Navigation {
  std::string_view uri;
  bool new_window = false;  // window.open, or a link with a target
};

// The allow-list pattern ("scheme://host/*") of the documents the host
// script is added to: `origin` without its port, since WebKit's user-script
// patterns carry none (one with a port matches nothing). The script itself
// then checks the exact origin, port included.
std::string host_script_pattern(std::string_view origin);

NavigationVerdict decide_navigation(std::string_view app_origin, const Navigation& navigation);

// Whether a call to the program may come from a page: both the origin the
// request names and the address of the view's document must be the
// program's own origin.
bool ipc_origin_allowed(std::string_view app_origin, std::optional<std::string_view> request_origin,
                        std::string_view document_uri);

// Why the page's process ended under the window.
enum class PageEnd {
  kCrashed,
  kOutOfMemory,
  kEnded,  // ended on purpose (by the web view's own API)
};

// The query parameter by which a page loaded again after its process ended
// learns why: "crashed", "memory" or "ended". The page tells the person that
// what they typed since it last answered is gone.
inline constexpr std::string_view kPageEndedParameter = "pageEnded";

// The address that loads the page again after its process ended: `start_url`
// with kPageEndedParameter added to its query (before any fragment).
std::string page_ended_address(std::string_view start_url, PageEnd end);

}  // namespace tarnwick::shell

#endif  // TARNWICK_SHELL_NAVIGATION_H_
