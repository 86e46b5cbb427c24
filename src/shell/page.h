// One page shown in a web view, as the neutral core keeps it: the events it
// listens to, the channels it opened, and the port through which messages
// reach it.
//
// A port belongs to one document: when the view loads a new document its old
// port closes, so channels and listeners of the page that went away send
// nothing to the one that came.
//
// Messages to the page (JSON, compact):
//   {"kind":"event","event":name,"payload":value}
//   {"kind":"channel","id":id,"index":i,"payload":value}   i from 0
//   {"kind":"channelEnd","id":id,"count":frames sent}
//
// Threads: any thread may send on a channel or ask whether the page listens;
// listen, unlisten and new_document run on the main thread.
#ifndef TARNWICK_SHELL_PAGE_H_
#define TARNWICK_SHELL_PAGE_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "shell/ipc.h"
#include "shell/main_queue.h"
#include "support/mutex.h"

namespace tarnwick::shell {

std::string event_message(std::string_view event, std::string_view payload_json);
std::string channel_message(std::uint64_t channel, std::uint64_t index, std::string_view payload_json);
std::string channel_end_message(std::uint64_t channel, std::uint64_t count);

// Whether `text` is one JSON value: what the page can be sent.
bool is_json_value(std::string_view text);

// Where the messages of one document go.
class PagePort {
 public:
  PagePort(std::shared_ptr<MainQueue> queue, std::uint64_t view, std::uint64_t document)
      : queue_(std::move(queue)), view_(view), document_(document) {}
  // False once the document is gone or the queue closed.
  bool post(std::string message_json);
  void close() { open_.store(false); }
  bool open() const { return open_.load(); }

 private:
  std::shared_ptr<MainQueue> queue_;
  const std::uint64_t view_;
  const std::uint64_t document_;
  std::atomic<bool> open_{true};
};

// The channel a page opened, as a command holds it. Frames are numbered in
// the order sent; the end marker goes out when the last holder lets go.
class PageChannel : public Channel {
 public:
  PageChannel(std::shared_ptr<PagePort> port, std::uint64_t id) : port_(std::move(port)), id_(id) {}
  ~PageChannel() override;
  bool send(std::string json) override;

 private:
  std::shared_ptr<PagePort> port_;
  const std::uint64_t id_;
  support::Mutex mutex_;
  std::uint64_t sent_ TW_GUARDED_BY(mutex_) = 0;
};

// Whatever a view needs from its platform side.
class ViewBackend {
 public:
  virtual ~ViewBackend() = default;
  virtual Status set_zoom_factor(std::uint64_t view, double factor) = 0;
};

class PageView : public WebView {
 public:
  PageView(std::shared_ptr<MainQueue> queue, ViewBackend& backend, std::uint64_t id, std::string label);

  std::uint64_t id() const { return id_; }
  const std::string& label() const { return label_; }
  // Counts the documents the view has shown, from 1.
  std::uint64_t document() const;

  Status set_zoom_factor(double factor) override;
  std::shared_ptr<Channel> channel(std::uint64_t id) override;

  // Main thread: a listener id for `event`, unique within the process.
  std::uint64_t listen(const std::string& event);
  // Main thread: false when the page had no such listener.
  bool unlisten(const std::string& event, std::uint64_t listener);
  // Any thread.
  bool listening(std::string_view event) const;
  // Any thread: queues the event for the page when it listens to it.
  bool emit(std::string_view event, std::string_view payload_json);

  // Main thread: the view began showing a new document. Its listeners and
  // channels are forgotten and the old document's port closes.
  void new_document();
  // Main thread: the view is gone.
  void close();

 private:
  std::shared_ptr<MainQueue> queue_;
  ViewBackend& backend_;
  const std::uint64_t id_;
  const std::string label_;
  mutable support::Mutex mutex_;
  std::uint64_t document_ TW_GUARDED_BY(mutex_) = 1;
  std::shared_ptr<PagePort> port_ TW_GUARDED_BY(mutex_);
  std::map<std::uint64_t, std::weak_ptr<PageChannel>> channels_ TW_GUARDED_BY(mutex_);
  std::multimap<std::string, std::uint64_t, std::less<>> listeners_ TW_GUARDED_BY(mutex_);
};

}  // namespace tarnwick::shell

#endif  // TARNWICK_SHELL_PAGE_H_
