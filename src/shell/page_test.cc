/*
 * Runs PageView against a real MainQueue whose wake function does nothing, so messages stay queued
 * until a test drains them. The fixture's tests then read the batches, which are JSON arrays, for
 * what was sent, in what order and for which document. Two of them keep a channel across a new
 * document or a close, to show that its old port refuses it.
 */
#include "shell/page.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/json.h"

namespace tarnwick::shell {
namespace {

// The messages of one batch.
support::Json parsed(const std::string& batch) { return support::parse_json(batch).value(); }

class NoZoom : public ViewBackend {
 public:
  Status set_zoom_factor(std::uint64_t, double) override { return {}; }
};

class PageTest : public ::testing::Test {
 protected:
  // The messages of `view` in order, each parsed.
  std::vector<support::Json> drain(std::uint64_t document = 1) {
    std::vector<support::Json> out;
    queue_->drain([&](std::uint64_t view, std::uint64_t doc, std::string batch) {
      // A batch of another view or document is left out of the result, though it has been taken
      // from the queue all the same.
      if (view != page_->id() || doc != document) return;
      for (auto& message : parsed(batch)) out.push_back(message);
    });
    return out;
  }

  std::shared_ptr<MainQueue> queue_ = std::make_shared<MainQueue>([] {});
  NoZoom backend_;
  std::unique_ptr<PageView> page_ = std::make_unique<PageView>(queue_, backend_, 7, "main");
};

TEST_F(PageTest, FramesAreNumberedFromZeroInTheOrderSentThenEnd) {
  {
    std::shared_ptr<Channel> channel = page_->channel(3);
    EXPECT_EQ(page_->channel(3), channel) << "one channel per id while it is held";
    std::vector<std::thread> senders;
    // Four threads share the channel, so numbering and queueing compete. The payloads are not
    // checked, as the order between threads is open.
    for (int t = 0; t < 4; ++t) {
      senders.emplace_back([channel, t] {
        for (int i = 0; i < 250; ++i) ASSERT_TRUE(channel->send(std::to_string(t)));
      });
    }
    for (auto& sender : senders) sender.join();
    // Refused before it takes a number, so the end marker still counts 1000.
    EXPECT_FALSE(channel->send("not json")) << "a frame the page could not read";
  }
  // The channel was let go at the end of the block, so its end marker is already queued.
  std::vector<support::Json> messages = drain();
  // 4 threads times 250 frames, and the end marker.
  ASSERT_EQ(messages.size(), 1001u);
  for (size_t i = 0; i < 1000; ++i) {
    ASSERT_EQ(messages[i]["kind"], "channel");
    ASSERT_EQ(messages[i]["id"], 3);
    ASSERT_EQ(messages[i]["index"], i);
  }
  EXPECT_EQ(messages[1000], support::Json::parse(R"({"kind":"channelEnd","id":3,"count":1000})"));
}

TEST_F(PageTest, EventsGoOnlyToAPageThatListens) {
  EXPECT_FALSE(page_->emit("tarnwick://project-event", "1"));
  std::uint64_t first = page_->listen("tarnwick://project-event");
  std::uint64_t second = page_->listen("tarnwick://project-event");
  EXPECT_NE(first, second);
  EXPECT_TRUE(page_->emit("tarnwick://project-event", R"({"b":1,"a":2})"));
  EXPECT_FALSE(page_->emit("tarnwick://zoom", "\"in\""));
  EXPECT_TRUE(page_->unlisten("tarnwick://project-event", first));
  EXPECT_FALSE(page_->unlisten("tarnwick://project-event", first));
  // The second listener is still there. An event is queued once, however many listeners it has.
  EXPECT_TRUE(page_->emit("tarnwick://project-event", "2"));
  EXPECT_TRUE(page_->unlisten("tarnwick://project-event", second));
  EXPECT_FALSE(page_->emit("tarnwick://project-event", "3"));

  // A plain assignment is enough, since both messages are expected in one batch.
  std::string raw;
  queue_->drain([&](std::uint64_t, std::uint64_t, std::string batch) { raw = batch; });
  // The payload goes as it was written: member order kept.
  EXPECT_EQ(raw, R"([{"kind":"event","event":"tarnwick://project-event","payload":{"b":1,"a":2}},)"
                 R"({"kind":"event","event":"tarnwick://project-event","payload":2}])");
}

TEST_F(PageTest, ANewDocumentForgetsTheOldOnesChannelsAndListeners) {
  page_->listen("e");
  std::shared_ptr<Channel> old_channel = page_->channel(1);
  ASSERT_TRUE(old_channel->send("0"));
  page_->new_document();
  EXPECT_EQ(page_->document(), 2u);
  EXPECT_FALSE(old_channel->send("1"));
  EXPECT_FALSE(page_->emit("e", "1"));
  std::shared_ptr<Channel> fresh = page_->channel(1);
  EXPECT_NE(fresh, old_channel);
  ASSERT_TRUE(fresh->send("\"new\""));
  old_channel.reset();  // its end marker is not for the new document

  std::vector<support::Json> old_messages;
  std::vector<support::Json> new_messages;
  queue_->drain([&](std::uint64_t, std::uint64_t document, std::string batch) {
    for (auto& message : parsed(batch)) (document == 1 ? old_messages : new_messages).push_back(message);
  });
  // Only the frame "0", queued before the change, bears document number 1. The frame "1" and the
  // end marker met a closed port.
  EXPECT_EQ(old_messages.size(), 1u);
  // The new channel is still held, so no end marker has joined its one frame.
  ASSERT_EQ(new_messages.size(), 1u);
  EXPECT_EQ(new_messages[0]["payload"], "new");
  EXPECT_EQ(new_messages[0]["index"], 0);
}

TEST_F(PageTest, AClosedViewTakesNothing) {
  std::shared_ptr<Channel> channel = page_->channel(1);
  page_->listen("e");
  page_->close();
  EXPECT_FALSE(channel->send("1"));
  EXPECT_FALSE(page_->emit("e", "1"));
  channel.reset();
  // Letting the channel go after the close queues no end marker either.
  EXPECT_TRUE(drain().empty());
}

TEST(PageMessagesTest, NamesAreQuotedAsJsonStrings) {
  // The byte 0xFF is not valid UTF-8 and comes out as the three bytes of U+FFFD.
  EXPECT_EQ(event_message("a\"b\n\xff", "null"),
            "{\"kind\":\"event\",\"event\":\"a\\\"b\\n\xEF\xBF\xBD\",\"payload\":null}");
}

}  // namespace
}  // namespace tarnwick::shell
