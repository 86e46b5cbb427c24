// The main queue over a GLib main loop, as the desktop runs it: posters wake
// the loop with an idle callback and the loop drains. No display needed.
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "shell/main_queue.h"
#include "testing/poster_storm.h"

namespace tarnwick::shell {
namespace {

struct Loop {
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  ~Loop() {
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }
};

TEST(MainQueueGlibTest, EightPostersKeepOrderNeverWaitAndAreDroppedAfterQuit) {
  Loop loop;
  std::atomic<int> idles{0};
  MainQueue* queue_ptr = nullptr;
  testing::PosterStorm* storm_ptr = nullptr;
  auto drain = [&] {
    queue_ptr->drain([&](std::uint64_t view, std::uint64_t document, std::string batch) {
      storm_ptr->deliver(view, document, batch);
    });
  };
  using Drain = decltype(drain);
  MainQueue queue([&] {
    idles.fetch_add(1);
    GSource* idle = g_idle_source_new();
    g_source_set_callback(
        idle,
        [](gpointer data) -> gboolean {
          (*static_cast<Drain*>(data))();
          return G_SOURCE_REMOVE;
        },
        &drain, nullptr);
    g_source_attach(idle, loop.context);
    g_source_unref(idle);
  });
  queue_ptr = &queue;
  // Every third index a job, the others messages.
  testing::PosterStorm storm(queue, 8, 1000, 3);
  storm_ptr = &storm;

  bool posters_finished_while_blocked = false;
  // The first job holds the loop until every poster is done: a post that
  // waited for the main thread would never finish.
  queue.post([&] {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!storm.all_finished() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    posters_finished_while_blocked = storm.all_finished();
  });
  std::thread coordinator([&] {
    storm.start();
    storm.join();
    queue.post([&] { g_main_loop_quit(loop.loop); });
  });
  g_main_loop_run(loop.loop);
  coordinator.join();
  EXPECT_TRUE(posters_finished_while_blocked);
  EXPECT_TRUE(storm.arrived_in_order());

  // Quitting: the queue closes, later posts are dropped and wake nothing.
  queue.close();
  int before = idles.load();
  bool ran = false;
  EXPECT_FALSE(queue.post([&] { ran = true; }));
  EXPECT_FALSE(queue.post_message(0, 1, "1"));
  while (g_main_context_iteration(loop.context, FALSE)) {
  }
  EXPECT_FALSE(ran);
  EXPECT_EQ(idles.load(), before);
}

}  // namespace
}  // namespace tarnwick::shell
