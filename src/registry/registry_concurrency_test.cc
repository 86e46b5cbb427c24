// Readers and writers of one RegistryStore on several threads: a reader sees
// the list before a change or after it, never a list in between.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/storage/project_store.h"
#include "registry/registry_store.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::registry {
namespace {

namespace fs = std::filesystem;
using tarnwick::testing::IsOk;
using tarnwick::testing::TempDir;

class RegistryConcurrencyTest : public ::testing::Test {
 protected:
  // Projects named "p0", "p1", ... in their own folders; answers the roots.
  std::vector<fs::path> make_projects(int count) {
    std::vector<fs::path> roots;
    for (int i = 0; i < count; ++i) {
      fs::path root = temp_ / ("p" + std::to_string(i));
      fs::create_directories(root);
      auto document =
          core::storage::initialize_project(root, "p" + std::to_string(i), "TW", "indigo", "2025-03-01T09:30:00Z");
      EXPECT_THAT(document, IsOk());
      roots.push_back(root);
    }
    return roots;
  }

  static std::string names(const Entries& entries) {
    std::string out;
    for (const auto& entry : entries) out += entry.name + " ";
    return out;
  }

  TempDir temp_;
};

TEST_F(RegistryConcurrencyTest, ReadersDuringRegistrationsSeeWholeLists) {
  const std::vector<fs::path> roots = make_projects(12);
  auto store = RegistryStore::load(temp_ / "data");
  ASSERT_THAT(store, IsOk());
  std::atomic<bool> done = false;
  std::atomic<int> bad = 0;
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      size_t last_size = 0;
      while (!done) {
        Entries entries = (*store)->list();
        // Registered one after another: every list is a prefix of the final
        // one, numbered by place, and never shorter than a list seen before.
        bool whole = entries.size() >= last_size;
        for (size_t i = 0; i < entries.size(); ++i) {
          whole = whole && entries[i].name == "p" + std::to_string(i) && entries[i].order == i && entries[i].reachable;
        }
        if (!whole) ++bad;
        last_size = entries.size();
      }
    });
  }
  for (const auto& root : roots) ASSERT_THAT((*store)->register_project(root), IsOk());
  done = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(bad, 0);
  EXPECT_EQ((*store)->list().size(), roots.size());
}

TEST_F(RegistryConcurrencyTest, ReadersDuringMovesSeeTheOldOrTheNewOrder) {
  const std::vector<fs::path> roots = make_projects(3);
  auto store = RegistryStore::load(temp_ / "data");
  ASSERT_THAT(store, IsOk());
  std::vector<std::string> ids;
  for (const auto& root : roots) {
    auto entry = (*store)->register_project(root);
    ASSERT_THAT(entry, IsOk());
    ids.push_back(entry->id);
  }
  // Moving the first entry behind the last rotates the list, so every list a
  // reader may see is one of three rotations.
  const std::set<std::string> rotations = {"p0 p1 p2 ", "p1 p2 p0 ", "p2 p0 p1 "};
  std::atomic<bool> done = false;
  std::atomic<int> bad = 0;
  std::vector<std::thread> threads;
  for (int r = 0; r < 3; ++r) {
    threads.emplace_back([&] {
      while (!done) {
        Entries entries = (*store)->list();
        if (!rotations.contains(names(entries))) ++bad;
        for (size_t i = 0; i < entries.size(); ++i) {
          if (entries[i].order != i) ++bad;
        }
        if (!(*store)->find(ids[1]).ok()) ++bad;
      }
    });
  }
  // A second writer stars and unstars, which must not disturb the order.
  threads.emplace_back([&] {
    for (int i = 0; i < 15; ++i) {
      if (!(*store)->set_starred(ids[2], i % 2 == 0).ok()) ++bad;
    }
  });
  for (int i = 0; i < 15; ++i) {
    Entries before = (*store)->list();
    ASSERT_THAT((*store)->move_after(before.front().id, before.back().id), IsOk());
  }
  threads.back().join();
  threads.pop_back();
  done = true;
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(names((*store)->list()), "p0 p1 p2 ");
}

TEST_F(RegistryConcurrencyTest, SettingsChangesMadeAtOnceAllReachTheProjectFile) {
  const std::vector<fs::path> roots = make_projects(1);
  auto store = RegistryStore::load(temp_ / "data");
  ASSERT_THAT(store, IsOk());
  auto entry = (*store)->register_project(roots[0]);
  ASSERT_THAT(entry, IsOk());
  constexpr int kThreads = 4;
  constexpr int kLabelsEach = 5;
  std::vector<std::thread> threads;
  std::atomic<int> failed = 0;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLabelsEach; ++i) {
        const std::string slug = "l" + std::to_string(t) + "-" + std::to_string(i);
        if (!(*store)->add_label(entry->id, slug, slug, "red").ok()) ++failed;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failed, 0);
  auto found = (*store)->find(entry->id);
  ASSERT_THAT(found, IsOk());
  EXPECT_EQ(found->labels.size(), static_cast<size_t>(kThreads * kLabelsEach)) << "no change overwrote another";
  EXPECT_EQ((*store)->list().front().labels.size(), found->labels.size());
}

}  // namespace
}  // namespace tarnwick::registry
