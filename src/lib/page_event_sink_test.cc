#include "lib/page_event_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "testing/recording_application.h"
#include "testing/temp_dir.h"

namespace tarnwick::lib {
namespace {

using core::model::StreamEnvelope;
using core::model::TicketRemoved;

TEST(PageEventSinkTest, EmitsTheEnvelopeAsTheContractWritesIt) {
  testing::RecordingApplication app;
  engine::EventSink sink = page_event_sink(app);
  sink(StreamEnvelope{core::model::kContractVersion, 8, "0b6f3c2e-5d41-4a8e-9f27-1c3d5e7a9b10",
                      "2026-03-01T09:15:01.000Z", TicketRemoved{"TW-3a"}});
  std::string golden = testing::read_file(testing::source_path("tests/contract/stream_envelope.json"));
  if (!golden.empty() && golden.back() == '\n') golden.pop_back();
  ASSERT_EQ(app.emitted().size(), 1u);
  EXPECT_EQ(app.emitted()[0].event, "tarnwick://project-event");
  EXPECT_EQ(app.emitted()[0].payload, golden);
}

TEST(PageEventSinkTest, EveryEnvelopeFromEveryThreadIsEmittedWhole) {
  testing::RecordingApplication app;
  engine::EventSink sink = page_event_sink(app);
  std::vector<std::thread> engines;
  for (int t = 0; t < 4; ++t) {
    engines.emplace_back([sink, t] {
      for (int i = 1; i <= 50; ++i) {
        // A text that is not UTF-8 is written with a replacement character.
        sink(StreamEnvelope{core::model::kContractVersion, static_cast<uint64_t>(i), "p" + std::to_string(t),
                            "2026-03-01T09:15:01.000Z", TicketRemoved{"TW-\xff"}});
      }
    });
  }
  for (auto& engine : engines) engine.join();
  ASSERT_EQ(app.emitted().size(), 200u);
  for (const auto& emitted : app.emitted()) {
    EXPECT_NE(emitted.payload.find("\"ticketKey\":\"TW-\xEF\xBF\xBD\""), std::string::npos) << emitted.payload;
  }
}

}  // namespace
}  // namespace tarnwick::lib
