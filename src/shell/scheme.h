// A custom URI scheme of the window answered by the program (attachment
// files, say). The handler runs on the main thread and must return at once;
// it answers later, from any thread, through the call's responder, and the
// transport finishes the request on the main thread.
#ifndef TARNWICK_SHELL_SCHEME_H_
#define TARNWICK_SHELL_SCHEME_H_

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/ipc.h"

namespace tarnwick::shell {

// One answer to a request of one of the window's URI schemes (an ipc: call
// or a scheme of the program's own): a status, a media type, more headers
// and the body's bytes.
struct SchemeAnswer {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

class SchemeResponder {
 public:
  virtual ~SchemeResponder() = default;
  // Any thread; the first answer counts. A responder dropped unanswered
  // answers 500.
  virtual void respond(SchemeAnswer answer) = 0;
};

struct SchemeCall {
  std::string uri;
  std::string method;
  // Request headers in the order received, names in lower case.
  std::vector<std::pair<std::string, std::string>> headers;
  std::shared_ptr<WebView> view;  // null when the view is not one of ours
  std::unique_ptr<SchemeResponder> responder;
};

using SchemeHandler = std::function<void(SchemeCall call)>;

}  // namespace tarnwick::shell

#endif  // TARNWICK_SHELL_SCHEME_H_
