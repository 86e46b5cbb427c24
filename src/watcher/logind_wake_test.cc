/*
 * Runs the wake source against buses the tests control: an address where nothing listens, and a
 * private daemon on which the test plays both logind and a stranger. The address must be set
 * before observe, which opens the connection. The callback runs on the observation's own thread,
 * so the counter is atomic, and a wake that must not come is given a short pause to show itself.
 */
#include "watcher/logind_wake.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "watcher/private_bus_test_support.h"

namespace tarnwick::watcher {
namespace {

using namespace std::chrono_literals;
using test_support::PrivateBus;
using test_support::SystemBusAddress;

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
  for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  // One last look, for a condition that came true during the final sleep.
  return done();
}

TEST(LogindWake, WithoutASystemBusNeverFires) {
  tarnwick::testing::TempDir dir;
  SystemBusAddress address("unix:path=" + (dir / "no-bus").string());
  std::atomic<int> wakes{0};
  std::unique_ptr<engine::WakeObservation> observation = LogindWake().observe([&] { ++wakes; });
  ASSERT_NE(observation, nullptr);
  EXPECT_FALSE(LogindWake::connected(*observation));
  observation.reset();
  EXPECT_EQ(wakes.load(), 0);
}

TEST(LogindWake, FiresOnceForTheWakeFromLogindOnly) {
  PrivateBus bus;
  if (!bus.ready()) GTEST_SKIP() << "dbus-daemon could not be started here";
  SystemBusAddress address(bus.address());
  std::atomic<int> wakes{0};
  std::unique_ptr<engine::WakeObservation> observation = LogindWake().observe([&] { ++wakes; });
  ASSERT_TRUE(LogindWake::connected(*observation));

  // Another client of the bus cannot fake a wake.
  sd_bus* stranger = bus.connect();
  ASSERT_NE(stranger, nullptr);
  ASSERT_TRUE(PrivateBus::prepare_for_sleep(stranger, false));
  sd_bus* logind = bus.connect("org.freedesktop.login1");
  ASSERT_NE(logind, nullptr);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(wakes.load(), 0);

  // Going to sleep (true) must not count, so this pair of signals adds one wake, not two.
  ASSERT_TRUE(PrivateBus::prepare_for_sleep(logind, true));
  ASSERT_TRUE(PrivateBus::prepare_for_sleep(logind, false));
  EXPECT_TRUE(eventually([&] { return wakes.load() == 1; }));
  // Leaves time for a wrong second call, which the wait above would not notice.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(wakes.load(), 1);

  // Gone: later wakes reach nobody.
  observation.reset();
  ASSERT_TRUE(PrivateBus::prepare_for_sleep(logind, false));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(wakes.load(), 1);
  sd_bus_flush_close_unref(stranger);
  sd_bus_flush_close_unref(logind);
}

}  // namespace
}  // namespace tarnwick::watcher
