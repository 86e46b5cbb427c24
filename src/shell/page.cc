/*
 * Builds the JSON messages for the page and ties channels and listeners to the document that made
 * them. A message goes from emit or send through a PagePort, which adds the view and document
 * numbers, into the main queue. new_document puts in a port with the next document number, while
 * earlier channels keep the closed one and can send nothing more. PageView's mutex guards the port
 * and both tables; emit lets go of it before posting.
 */
#include "shell/page.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "support/mutex.h"

namespace tarnwick::shell {
namespace {

// Shared by every view, so the lock of a single view could not guard it. The first id given out is
// 1.
std::atomic<std::uint64_t> next_listener{1};

// The replace handler turns invalid UTF-8 into U+FFFD, where the library's default would throw.
std::string quoted(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string event_message(std::string_view event, std::string_view payload_json) {
  std::string out = R"({"kind":"event","event":)";
  out += quoted(event);
  out += R"(,"payload":)";
  // The payload goes in unparsed, which keeps its member order; the caller must make sure that it
  // is valid JSON.
  out += payload_json;
  out += '}';
  return out;
}

std::string channel_message(std::uint64_t channel, std::uint64_t index, std::string_view payload_json) {
  std::string out = R"({"kind":"channel","id":)" + std::to_string(channel) + R"(,"index":)" + std::to_string(index) +
                    R"(,"payload":)";
  out += payload_json;
  out += '}';
  return out;
}

std::string channel_end_message(std::uint64_t channel, std::uint64_t count) {
  return R"({"kind":"channelEnd","id":)" + std::to_string(channel) + R"(,"count":)" + std::to_string(count) + "}";
}

bool is_json_value(std::string_view text) { return nlohmann::json::accept(text); }

bool PagePort::post(std::string message_json) {
  if (!open()) return false;
  return queue_->post_message(view_, document_, std::move(message_json));
}

bool PageChannel::send(std::string json) {
  if (!is_json_value(json)) return false;
  // The number and the place in the queue are taken together, so frames
  // sent from several threads still arrive in the order of their numbers.
  support::MutexLock lock(mutex_);
  // The count grows only when the post succeeds, so a refused frame leaves no gap in the numbers.
  if (!port_->post(channel_message(id_, sent_, json))) return false;
  ++sent_;
  return true;
}

PageChannel::~PageChannel() { port_->post(channel_end_message(id_, sent_)); }

PageView::PageView(std::shared_ptr<MainQueue> queue, ViewBackend& backend, std::uint64_t id, std::string label)
    : queue_(std::move(queue)),
      backend_(backend),
      id_(id),
      label_(std::move(label)),
      port_(std::make_shared<PagePort>(queue_, id, 1)) {}

std::uint64_t PageView::document() const {
  support::MutexLock lock(mutex_);
  return document_;
}

Status PageView::set_zoom_factor(double factor) { return backend_.set_zoom_factor(id_, factor); }

std::shared_ptr<Channel> PageView::channel(std::uint64_t id) {
  support::MutexLock lock(mutex_);
  // A weak reference, so the table does not keep a channel alive and hold back its end marker. An
  // id whose channel has ended gets a new one, numbered from 0 again.
  std::weak_ptr<PageChannel>& slot = channels_[id];
  std::shared_ptr<PageChannel> channel = slot.lock();
  if (!channel) {
    channel = std::make_shared<PageChannel>(port_, id);
    slot = channel;
  }
  return channel;
}

std::uint64_t PageView::listen(const std::string& event) {
  std::uint64_t listener = next_listener.fetch_add(1);
  support::MutexLock lock(mutex_);
  listeners_.emplace(event, listener);
  return listener;
}

bool PageView::unlisten(const std::string& event, std::uint64_t listener) {
  support::MutexLock lock(mutex_);
  auto [begin, end] = listeners_.equal_range(event);
  for (auto it = begin; it != end; ++it) {
    if (it->second == listener) {
      listeners_.erase(it);
      return true;
    }
  }
  return false;
}

bool PageView::listening(std::string_view event) const {
  support::MutexLock lock(mutex_);
  return listeners_.find(event) != listeners_.end();
}

bool PageView::emit(std::string_view event, std::string_view payload_json) {
  std::shared_ptr<PagePort> port;
  {
    support::MutexLock lock(mutex_);
    if (listeners_.find(event) == listeners_.end()) return false;
    port = port_;
  }
  return port->post(event_message(event, payload_json));
}

void PageView::new_document() {
  support::MutexLock lock(mutex_);
  // Channels still held by commands share this port object, so closing it stops them without
  // having to find them.
  port_->close();
  port_ = std::make_shared<PagePort>(queue_, id_, ++document_);
  channels_.clear();
  listeners_.clear();
}

void PageView::close() {
  support::MutexLock lock(mutex_);
  port_->close();
  channels_.clear();
  listeners_.clear();
}

}  // namespace tarnwick::shell
