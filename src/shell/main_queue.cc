/*
 * Producers append under the mutex, and drain() swaps the whole vector out under it, so jobs,
 * deliveries and the wake function run unlocked and may post again. Messages are gathered into one
 * open JSON array per view and document, and the arrays are closed and delivered before the next
 * job runs or when the items run out.
 */
#include "shell/main_queue.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "support/mutex.h"

namespace tarnwick::shell {

MainQueue::MainQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

bool MainQueue::push(Item item) {
  bool was_empty;
  {
    support::MutexLock lock(mutex_);
    if (closed_) return false;
    was_empty = items_.empty();
    items_.push_back(std::move(item));
  }
  // Judged by the state before this item: a queue that already held something has had its wake,
  // and the coming drain takes this item too. Called after the lock is released, so the wake
  // function may use the queue itself.
  if (was_empty && wake_) wake_();
  return true;
}

bool MainQueue::post(Job job) { return push(Item(std::in_place_index<0>, std::move(job))); }

bool MainQueue::post_message(std::uint64_t view, std::uint64_t document, std::string message_json) {
  return push(Item(std::in_place_index<1>, Message{view, document, std::move(message_json)}));
}

void MainQueue::drain(const Deliver& deliver) {
  std::vector<Item> items;
  {
    support::MutexLock lock(mutex_);
    items.swap(items_);
  }
  // Batches keep the order in which their pages first appear.
  struct Batch {
    std::uint64_t view;
    std::uint64_t document;
    std::string json;
  };
  std::vector<Batch> batches;
  auto flush = [&] {
    for (Batch& batch : batches) {
      batch.json.push_back(']');
      if (deliver) deliver(batch.view, batch.document, std::move(batch.json));
    }
    batches.clear();
  };
  for (Item& item : items) {
    // Asked before each item because a job may close the queue. close() cannot reach the items
    // already swapped out, so they are dropped by returning here.
    if (closed()) return;
    if (Job* job = std::get_if<Job>(&item)) {
      // Messages posted before this job must reach their pages before it runs.
      flush();
      (*job)();
      *job = nullptr;
      continue;
    }
    Message& message = std::get<Message>(item);
    // Messages 1 for page (1,1), "a" for (2,1) and 2 for (1,1) leave two batches, [1,2 and ["a",
    // still without the closing bracket that flush adds.
    auto batch = std::find_if(batches.begin(), batches.end(),
                              [&](const Batch& b) { return b.view == message.view && b.document == message.document; });
    if (batch == batches.end()) {
      batches.push_back(Batch{message.view, message.document, "["});
      batch = std::prev(batches.end());
    } else {
      batch->json.push_back(',');
    }
    batch->json += message.json;
  }
  flush();
}

void MainQueue::close() {
  // Declared outside the locked block so that the dropped jobs are destroyed after the mutex is
  // released; what they captured may call back into the queue as it goes.
  std::vector<Item> dropped;
  {
    support::MutexLock lock(mutex_);
    closed_ = true;
    dropped.swap(items_);
  }
}

bool MainQueue::closed() const {
  support::MutexLock lock(mutex_);
  return closed_;
}

}  // namespace tarnwick::shell
