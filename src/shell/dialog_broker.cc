/*
 * Turns a dialog on the main thread into a blocking call for a worker. open() files a promise
 * under a fresh ticket, posts a job that presents the dialog, and sleeps on the future until
 * answer() or cancel_all() sets the promise. Both take the ticket out of waiting_ under the mutex
 * that they set it under, so a promise is set only once and a late answer finds nothing.
 */
#include "shell/dialog_broker.h"

#include <utility>

#include "support/mutex.h"

namespace tarnwick::shell {

DialogBroker::DialogBroker(std::function<bool(std::function<void()>)> post, std::thread::id main_thread)
    : post_(std::move(post)), main_thread_(main_thread) {}

std::vector<DialogEntry> DialogBroker::open(const DialogRequest& request) {
  if (std::this_thread::get_id() == main_thread_) return {};
  std::uint64_t ticket;
  std::future<std::vector<DialogEntry>> reply;
  {
    support::MutexLock lock(mutex_);
    if (cancelled_) return {};
    ticket = next_ticket_++;
    // Filed before the job is posted, because the job looks the ticket up and may run before post_
    // returns.
    reply = waiting_[ticket].get_future();
  }
  // The request is copied into the job: cancel_all() can let open() return, and the caller's
  // request go away, while the job is still queued.
  bool posted = post_([this, ticket, request] {
    {
      support::MutexLock lock(mutex_);
      // A cancel may have settled the ticket while the job was queued; no worker would be waiting
      // for a dialog shown now.
      if (!waiting_.contains(ticket)) return;
    }
    if (presenter_ == nullptr) {
      this->answer(ticket, {});
      return;
    }
    presenter_->present(ticket, request);
  });
  // The main thread is gone (quitting): nobody will show the dialog.
  if (!posted) this->answer(ticket, {});
  return reply.get();
}

void DialogBroker::answer(std::uint64_t ticket, std::vector<DialogEntry> entries) {
  support::MutexLock lock(mutex_);
  auto found = waiting_.find(ticket);
  if (found == waiting_.end()) return;
  found->second.set_value(std::move(entries));
  waiting_.erase(found);
}

void DialogBroker::cancel_all() {
  {
    support::MutexLock lock(mutex_);
    cancelled_ = true;
    for (auto& [ticket, promise] : waiting_) promise.set_value({});
    waiting_.clear();
  }
  if (presenter_ != nullptr) presenter_->dismiss_all();
}

}  // namespace tarnwick::shell
