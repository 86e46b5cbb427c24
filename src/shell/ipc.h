// The seam between the web-view shell and the IPC commands.
//
// The shell (its GTK/WebKit side or a test host) turns every call of the page
// into one Request and hands it to the installed InvokeHandler on the main
// thread. The handler answers through the request's Responder exactly once,
// from any thread. Nothing here knows GTK or WebKit: the command layer and its
// tests see only these interfaces.
#ifndef TARNWICK_SHELL_IPC_H_
#define TARNWICK_SHELL_IPC_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/error/result.h"

namespace tarnwick::shell {

// An ordered message channel of one web view, opened by the page and named in
// a command's arguments as {"__channel": id}. Frames reach the page in the
// order they were sent, indexed from 0; the page sees the end marker once the
// last reference to the channel is dropped. Safe to use from any thread; send
// never waits for the page and answers false once the page can no longer take
// frames (the view closed, the application quitting).
class Channel {
 public:
  virtual ~Channel() = default;
  virtual bool send(std::string json) = 0;
};

// The web view a request came from.
class WebView {
 public:
  virtual ~WebView() = default;
  // Sets the view's zoom factor (1.0 is 100 percent). Main thread only.
  virtual Status set_zoom_factor(double factor) = 0;
  // The channel the page of this view opened under `id`.
  virtual std::shared_ptr<Channel> channel(std::uint64_t id) = 0;
};

// Answers one request, once; later answers are ignored. Any thread.
class Responder {
 public:
  virtual ~Responder() = default;
  // 200 with a JSON body: the page's call resolves with it.
  virtual void resolve(std::string json) = 0;
  // A JSON rejection (an AppError object): the page's call rejects with it.
  virtual void reject_json(std::string json) = 0;
  // A plain-text rejection: the IPC layer's own argument texts and
  // "Command {name} not found".
  virtual void reject_text(std::string text) = 0;
};

struct Request {
  // The command name as the page sent it, percent-decoded.
  std::string command;
  // True when the page sent raw bytes (application/octet-stream); the body
  // is then those bytes, otherwise JSON text (an empty body holds no
  // arguments).
  bool raw_bytes = false;
  std::string body;
  // Request headers in the order received, names in lower case.
  std::vector<std::pair<std::string, std::string>> headers;
  std::shared_ptr<WebView> view;
  std::unique_ptr<Responder> responder;
};

// Returns true when it took charge of the request (and will answer it);
// false leaves the request to the shell, which rejects it with
// "Command {name} not found".
using InvokeHandler = std::function<bool(Request& request)>;

}  // namespace tarnwick::shell

#endif  // TARNWICK_SHELL_IPC_H_
