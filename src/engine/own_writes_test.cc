#include "engine/own_writes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick::engine {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::filesystem::path kTicket = "/p/.tarnwick/tickets/TW-1/ticket.md";
const std::filesystem::path kOther = "/p/.tarnwick/tickets/TW-2/ticket.md";
const MonotonicInstant kStart{};

TEST(OwnWritesTest, ClaimFindsTheWriteOnceWithinItsLifetime) {
  struct Case {
    const char* name;
    std::chrono::milliseconds seen_after;
    bool claimed;
  };
  const std::vector<Case> cases = {
      {"at once", 0ms, true},
      {"just before expiry", 4999ms, true},
      {"at expiry", 5000ms, false},
      {"after expiry", 7000ms, false},
  };
  for (const Case& c : cases) {
    OwnWrites writes;
    writes.record(kTicket, "aaa", kStart);
    EXPECT_EQ(writes.claim(kTicket, "aaa", kStart + c.seen_after), c.claimed) << c.name;
    EXPECT_FALSE(writes.claim(kTicket, "aaa", kStart + c.seen_after)) << c.name << ": claimed twice";
    EXPECT_EQ(writes.path_count(), 0u) << c.name;
  }
}

TEST(OwnWritesTest, ClaimNeedsTheSamePathAndHash) {
  OwnWrites writes;
  writes.record(kTicket, "aaa", kStart);
  EXPECT_FALSE(writes.claim(kTicket, "bbb", kStart));
  EXPECT_FALSE(writes.claim(kOther, "aaa", kStart));
  EXPECT_THAT(writes.hashes(kTicket), ElementsAre("aaa"));
}

// Writes a, b, c: the watcher seeing b means a was overtaken too; c stays.
TEST(OwnWritesTest, ClaimingAWriteDropsTheOlderOnesOfItsPath) {
  OwnWrites writes;
  writes.record(kTicket, "a", kStart);
  writes.record(kTicket, "b", kStart + 1ms);
  writes.record(kTicket, "c", kStart + 2ms);
  writes.record(kOther, "a", kStart);
  EXPECT_TRUE(writes.claim(kTicket, "b", kStart + 3ms));
  EXPECT_THAT(writes.hashes(kTicket), ElementsAre("c"));
  EXPECT_THAT(writes.hashes(kOther), ElementsAre("a"));
}

// The same text written twice: the older entry is the one claimed.
TEST(OwnWritesTest, ARepeatedHashIsClaimedOldestFirst) {
  OwnWrites writes;
  writes.record(kTicket, "a", kStart);
  writes.record(kTicket, "a", kStart + 4s);
  EXPECT_TRUE(writes.claim(kTicket, "a", kStart + 4500ms));
  EXPECT_THAT(writes.hashes(kTicket), ElementsAre("a"));
  EXPECT_TRUE(writes.claim(kTicket, "a", kStart + 6s)) << "the later entry lives until 9 s";
}

TEST(OwnWritesTest, AClaimSweepsExpiredEntriesOfEveryPath) {
  OwnWrites writes;
  writes.record(kOther, "old", kStart);
  writes.record(kTicket, "new", kStart + 3s);
  EXPECT_FALSE(writes.claim(kTicket, "none", kStart + 6s));
  EXPECT_THAT(writes.hashes(kOther), IsEmpty());
  EXPECT_EQ(writes.path_count(), 1u);
}

// A failed write forgets its own text only: an earlier successful write of
// the same ticket, not yet seen by the watcher, must still be recognised.
TEST(OwnWritesTest, ForgetRemovesOnlyTheFailedWritesHash) {
  OwnWrites writes;
  writes.record(kTicket, "saved", kStart);
  writes.record(kTicket, "failed", kStart + 1ms);
  writes.forget(kTicket, "failed");
  EXPECT_THAT(writes.hashes(kTicket), ElementsAre("saved"));
  writes.forget(kTicket, "saved");
  EXPECT_EQ(writes.path_count(), 0u);
  writes.forget(kOther, "never");  // nothing recorded: nothing happens
}

}  // namespace
}  // namespace tarnwick::engine
