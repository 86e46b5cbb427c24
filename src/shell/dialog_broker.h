// The dialog service over a platform that can show a dialog only on its main
// thread. A worker's open() posts the dialog to the main thread and waits;
// the platform answers from the dialog's response. Cancelling (on quit)
// answers every dialog still open with nothing and keeps later ones from
// opening, so no worker waits for ever.
#ifndef TARNWICK_SHELL_DIALOG_BROKER_H_
#define TARNWICK_SHELL_DIALOG_BROKER_H_

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "shell/dialogs.h"
#include "support/mutex.h"

namespace tarnwick::shell {

// What the platform does on the main thread.
class DialogPresenter {
 public:
  virtual ~DialogPresenter() = default;
  // Shows the dialog; the platform later calls DialogBroker::answer with
  // `ticket`, once.
  virtual void present(std::uint64_t ticket, const DialogRequest& request) = 0;
  // Takes down every dialog still shown, without answering.
  virtual void dismiss_all() = 0;
};

class DialogBroker : public DialogService {
 public:
  // `post` runs a job on the main thread and says whether it was queued.
  DialogBroker(std::function<bool(std::function<void()>)> post, std::thread::id main_thread);

  void set_presenter(DialogPresenter* presenter) { presenter_ = presenter; }

  // Any thread but the main one, which would wait for itself: there it
  // answers nothing at once.
  std::vector<DialogEntry> open(const DialogRequest& request) override;

  // Main thread: the answer to the dialog of `ticket`.
  void answer(std::uint64_t ticket, std::vector<DialogEntry> entries);

  // Main thread: every waiting worker gets nothing; later dialogs are not
  // shown.
  void cancel_all();

 private:
  std::function<bool(std::function<void()>)> post_;
  const std::thread::id main_thread_;
  DialogPresenter* presenter_ = nullptr;  // main thread only
  support::Mutex mutex_;
  std::uint64_t next_ticket_ TW_GUARDED_BY(mutex_) = 1;
  bool cancelled_ TW_GUARDED_BY(mutex_) = false;
  std::map<std::uint64_t, std::promise<std::vector<DialogEntry>>> waiting_ TW_GUARDED_BY(mutex_);
};

}  // namespace tarnwick::shell

#endif  // TARNWICK_SHELL_DIALOG_BROKER_H_
