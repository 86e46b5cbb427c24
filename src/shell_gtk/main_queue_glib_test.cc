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
  std::vector<std::vector<int>> received(8);
  std::atomic<int> idles{0};
  MainQueue* queue_ptr = nullptr;
  auto drain = [&] {
    queue_ptr->drain([&](std::uint64_t view, std::uint64_t, std::string batch) {
      std::string number;
      for (char c : batch.substr(1)) {
        if (c == ',' || c == ']') {
          received[view].push_back(std::stoi(number));
          number.clear();
        } else {
          number.push_back(c);
        }
      }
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

  constexpr int kEach = 1000;
  std::atomic<int> posters_done{0};
  bool posters_finished_while_blocked = false;
  // The first job holds the loop until every poster is done: a post that
  // waited for the main thread would never finish.
  queue.post([&] {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (posters_done.load() < 8 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    posters_finished_while_blocked = posters_done.load() == 8;
  });
  std::thread coordinator([&] {
    std::vector<std::thread> posters;
    for (int p = 0; p < 8; ++p) {
      posters.emplace_back([&, p] {
        for (int i = 0; i < kEach; ++i) {
          if (i % 3 == 0) {
            queue.post([&, p, i] { received[p].push_back(i); });
          } else {
            queue.post_message(p, 1, std::to_string(i));
          }
        }
        posters_done.fetch_add(1);
      });
    }
    for (auto& poster : posters) poster.join();
    queue.post([&] { g_main_loop_quit(loop.loop); });
  });
  g_main_loop_run(loop.loop);
  coordinator.join();
  EXPECT_TRUE(posters_finished_while_blocked);

  for (int p = 0; p < 8; ++p) {
    ASSERT_EQ(received[p].size(), static_cast<size_t>(kEach)) << p;
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(received[p][i], i) << "poster " << p;
  }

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
