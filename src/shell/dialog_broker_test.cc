/*
 * Plays both sides of the broker with a real MainQueue: the test's own thread acts as the main
 * thread and drains the queue, while std::async threads act as the workers that block in open().
 * The presenter only records tickets, so each test decides when a dialog is answered or cancelled.
 * The recorded list needs no lock, since present() runs inside drain() on the test's thread.
 */
#include "shell/dialog_broker.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "shell/main_queue.h"

namespace tarnwick::shell {
namespace {

// Shows nothing; remembers what it was asked, and what is still shown.
class RecordingPresenter : public DialogPresenter {
 public:
  void present(std::uint64_t ticket, const DialogRequest& request) override { shown.emplace_back(ticket, request); }
  void dismiss_all() override { dismissed = true; }

  std::vector<std::pair<std::uint64_t, DialogRequest>> shown;
  bool dismissed = false;
};

class DialogBrokerTest : public ::testing::Test {
 protected:
  DialogBrokerTest() { broker_.set_presenter(&presenter_); }

  // The main thread's loop: drains until `until` is ready.
  template <typename T>
  T run_main_until(std::future<T>& until) {
    while (until.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) queue_.drain(nullptr);
    return until.get();
  }

  MainQueue queue_{[] {}};
  // The fixture is built on the thread that runs the test, so this id makes that thread the one
  // where open() refuses to wait.
  DialogBroker broker_{[this](std::function<void()> job) { return queue_.post(std::move(job)); },
                       std::this_thread::get_id()};
  RecordingPresenter presenter_;
};

TEST_F(DialogBrokerTest, AWorkerWaitsForTheAnswerGivenOnTheMainThread) {
  // The async policy matters: a deferred call would run open() on the thread that asks for the
  // result, here the main one, and would come back empty.
  std::future<std::vector<DialogEntry>> chosen = std::async(std::launch::async, [&] {
    return broker_.open({.title = "Open a Tarnwick project", .folders = true, .multiple = false});
  });
  while (presenter_.shown.empty()) queue_.drain(nullptr);
  ASSERT_EQ(presenter_.shown.size(), 1u);
  EXPECT_EQ(presenter_.shown[0].second.title, "Open a Tarnwick project");
  EXPECT_TRUE(presenter_.shown[0].second.folders);
  // The ticket is still waiting here, so this answer wins; it also removes the ticket, which is
  // why the next call finds nothing to set.
  broker_.answer(presenter_.shown[0].first, {{"/home/me/project", "file:///home/me/project"}});
  broker_.answer(presenter_.shown[0].first, {{"/elsewhere", ""}});  // a second answer is ignored
  std::vector<DialogEntry> entries = run_main_until(chosen);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].local_path, "/home/me/project");
}

TEST_F(DialogBrokerTest, CancellingAnswersEveryWaitingWorkerWithNothing) {
  std::future<std::vector<DialogEntry>> first = std::async(std::launch::async, [&] { return broker_.open({}); });
  std::future<std::vector<DialogEntry>> second = std::async(std::launch::async, [&] { return broker_.open({}); });
  while (presenter_.shown.size() < 2) queue_.drain(nullptr);
  // Both tickets are known to be waiting, as both dialogs were presented. The promises are set
  // inside this call, so the futures below can be read without draining the queue again.
  broker_.cancel_all();
  EXPECT_TRUE(presenter_.dismissed);
  EXPECT_TRUE(first.get().empty());
  EXPECT_TRUE(second.get().empty());
  // Nothing opens after that.
  EXPECT_TRUE(std::async(std::launch::async, [&] { return broker_.open({}); }).get().empty());
  // Still 2, because the third open() returned at the cancelled check and never posted a job.
  EXPECT_EQ(presenter_.shown.size(), 2u);
}

TEST_F(DialogBrokerTest, AMainThreadThatIsGoneOrAskingItselfGetsNothing) {
  EXPECT_TRUE(broker_.open({}).empty()) << "on the main thread, which would wait for itself";
  // From here post() returns false, so open() answers its own ticket with nothing instead of
  // waiting for a job that will not run.
  queue_.close();
  EXPECT_TRUE(std::async(std::launch::async, [&] { return broker_.open({}); }).get().empty());
  EXPECT_TRUE(presenter_.shown.empty());
}

}  // namespace
}  // namespace tarnwick::shell
