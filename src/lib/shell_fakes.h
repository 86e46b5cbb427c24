// Fakes of the shell for the command tests and benchmarks: a responder that
// records its one answer, a web view with recording channels, and a way to
// send one request through the command table. The application and the
// hand-offs are the shared recording fakes (testing/recording_application.h,
// testing/recording_handoff.h).
#ifndef TARNWICK_LIB_SHELL_FAKES_H_
#define TARNWICK_LIB_SHELL_FAKES_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lib/invoke.h"
#include "shell/application.h"
#include "shell/ipc.h"
#include "support/json.h"

namespace tarnwick::lib::test_support {

using namespace std::chrono_literals;

// What one call answered.
struct Reply {
  enum Kind { kNone, kResolved, kRejectedJson, kRejectedText };
  Kind kind = kNone;
  std::string body;
  int answers = 0;
};

// Shared with the test after the responder moved into the request.
class ReplyBox {
 public:
  void set(Reply::Kind kind, std::string body) {
    {
      std::lock_guard lock(mutex_);
      ++reply_.answers;
      if (reply_.kind == Reply::kNone) {
        reply_.kind = kind;
        reply_.body = std::move(body);
      }
    }
    changed_.notify_all();
  }
  Reply get() const {
    std::lock_guard lock(mutex_);
    return reply_;
  }
  Reply wait(std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return reply_.kind != Reply::kNone; });
    return reply_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Reply reply_;
};

class RecordingResponder final : public shell::Responder {
 public:
  explicit RecordingResponder(std::shared_ptr<ReplyBox> box) : box_(std::move(box)) {}
  void resolve(std::string json) override { box_->set(Reply::kResolved, std::move(json)); }
  void reject_json(std::string json) override { box_->set(Reply::kRejectedJson, std::move(json)); }
  void reject_text(std::string text) override { box_->set(Reply::kRejectedText, std::move(text)); }

 private:
  std::shared_ptr<ReplyBox> box_;
};

// Records the frames sent; refuses every frame from `refuse_from` on.
class RecordingChannel final : public shell::Channel {
 public:
  bool send(std::string json) override {
    std::lock_guard lock(mutex_);
    if (refuse_from.has_value() && frames_.size() >= *refuse_from) return false;
    frames_.push_back(std::move(json));
    return true;
  }
  std::vector<std::string> frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
  }
  std::optional<size_t> refuse_from;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> frames_;
};

class FakeWebView final : public shell::WebView {
 public:
  Status set_zoom_factor(double factor) override {
    zoom = factor;
    return {};
  }
  std::shared_ptr<shell::Channel> channel(std::uint64_t id) override {
    auto found = channels.find(id);
    return found == channels.end() ? nullptr : found->second;
  }
  double zoom = 1.0;
  std::map<std::uint64_t, std::shared_ptr<RecordingChannel>> channels;
};

// One request to the handler, and what came of it.
struct Call {
  bool handled = false;
  std::shared_ptr<ReplyBox> box = std::make_shared<ReplyBox>();
  Reply reply() const { return box->get(); }
};

inline shell::Request make_request(std::string command, std::string body, bool raw_bytes = false,
                                   std::shared_ptr<shell::WebView> view = nullptr) {
  shell::Request request;
  request.command = std::move(command);
  request.body = std::move(body);
  request.raw_bytes = raw_bytes;
  request.view = std::move(view);
  return request;
}

// Sends one request through `table` (the desktop's by default).
inline Call invoke(shell::Application& app, shell::Request request, const CommandTable& table = command_table()) {
  Call call;
  request.responder = std::make_unique<RecordingResponder>(call.box);
  call.handled = dispatch(table, app, request);
  return call;
}

inline Call invoke(shell::Application& app, std::string command, std::string body = "{}") {
  return invoke(app, make_request(std::move(command), std::move(body)));
}

}  // namespace tarnwick::lib::test_support

#endif  // TARNWICK_LIB_SHELL_FAKES_H_
