/*
 * Checks the zoom commands through the application's dispatch, with one shared Zoom and views that
 * either record their factor or refuse it. The tests look at three things together: the reply, the
 * factor set on the view and the level Zoom keeps, which must agree after a success and stay as
 * they were after a refusal.
 */
#include "lib/zoom_commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lib/shell_fakes.h"
#include "support/json.h"
#include "testing/recording_application.h"
#include "zoom/zoom.h"

namespace tarnwick::lib {
namespace {

using test_support::FakeWebView;
using test_support::make_request;
using test_support::Reply;

// A view whose every factor is refused.
class RefusingView final : public shell::WebView {
 public:
  // Fails with a known message, which the commands are expected to put after their own words.
  Status set_zoom_factor(double) override { return AppError::internal("the web view is gone"); }
  std::shared_ptr<shell::Channel> channel(std::uint64_t) override { return nullptr; }
};

class ZoomCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { app_.states().manage(zoom_); }

  Reply call(const std::string& command, const std::string& body, std::shared_ptr<shell::WebView> view) {
    // Read without waiting, which works because both commands are answered before invoke returns.
    return test_support::invoke(app_, make_request(command, body, /*raw_bytes=*/false, std::move(view))).reply();
  }

  testing::RecordingApplication app_;
  std::shared_ptr<zoom::Zoom> zoom_ = std::make_shared<zoom::Zoom>();
  std::shared_ptr<FakeWebView> view_ = std::make_shared<FakeWebView>();
};

TEST_F(ZoomCommandsTest, AStepZoomsTheCallingViewOnly) {
  auto other = std::make_shared<FakeWebView>();
  Reply reply = call("zoom_app", R"({"intent":"in"})", view_);
  EXPECT_EQ(reply.kind, Reply::kResolved);
  EXPECT_EQ(reply.body, "110");
  // Levels are percentages and factors are fractions: one step in from 100 gives level 110 and
  // factor 1.1.
  EXPECT_EQ(view_->zoom, 1.1);
  EXPECT_EQ(other->zoom, 1.0);
  EXPECT_EQ(zoom_->level(), 110);
}

TEST_F(ZoomCommandsTest, ARestoreAnswersTheLevelOrNullOffTheLadder) {
  EXPECT_EQ(call("restore_zoom", R"({"level":125})", view_).body, "125");
  EXPECT_EQ(view_->zoom, 1.25);
  Reply off = call("restore_zoom", R"({"level":99})", view_);
  EXPECT_EQ(off.kind, Reply::kResolved);
  EXPECT_EQ(off.body, "null");
  // 99 is a valid number but no rung, so it resolves with null and changes nothing. The next step
  // therefore starts from 125 and reaches 150.
  EXPECT_EQ(zoom_->level(), 125);
  EXPECT_EQ(call("zoom_app", R"({"intent":"in"})", view_).body, "150");
}

TEST_F(ZoomCommandsTest, ARefusedFactorRejectsAndKeepsTheLevel) {
  auto refusing = std::make_shared<RefusingView>();
  const std::string error =
      R"({"code":"internal","message":"The window could not be zoomed: the web view is gone","recoverable":true})";
  // A step and a restore reach the view by different calls but must report its refusal in the same
  // words.
  for (const auto& [command, body] :
       {std::pair{"zoom_app", R"({"intent":"out"})"}, std::pair{"restore_zoom", R"({"level":150})"}}) {
    Reply reply = call(command, body, refusing);
    EXPECT_EQ(reply.kind, Reply::kRejectedJson) << command;
    EXPECT_EQ(reply.body, error) << command;
  }
  // Neither 150 nor the step out was kept: the level changes only when the view has taken the
  // factor.
  EXPECT_EQ(zoom_->level(), 100);
}

TEST_F(ZoomCommandsTest, ArgumentsOutsideTheirKindAreRefusedNamingTheKey) {
  struct Case {
    const char* command;
    const char* body;
    // Only the beginning of the message is compared; what follows it is left open.
    const char* starts;
  };
  // The level is an unsigned 16-bit number, so 70000 (above 65535) and -1 are numbers with an
  // invalid value, while "100" in quotes is already the wrong type.
  const Case cases[] = {
      {"zoom_app", R"({"intent":"bigger"})", "invalid args `intent` for command `zoom_app`: unknown variant `bigger`"},
      {"zoom_app", R"({})",
       "invalid args `intent` for command `zoom_app`: command zoom_app missing required key intent"},
      {"restore_zoom", R"({"level":70000})", "invalid args `level` for command `restore_zoom`: invalid value"},
      {"restore_zoom", R"({"level":-1})", "invalid args `level` for command `restore_zoom`: invalid value"},
      {"restore_zoom", R"({"level":"100"})", "invalid args `level` for command `restore_zoom`: invalid type"},
  };
  for (const Case& c : cases) {
    Reply reply = call(c.command, c.body, view_);
    EXPECT_EQ(reply.kind, Reply::kRejectedText) << c.body;
    EXPECT_TRUE(reply.body.starts_with(c.starts)) << reply.body;
  }
  EXPECT_EQ(view_->zoom, 1.0);
  EXPECT_EQ(zoom_->level(), 100);
}

}  // namespace
}  // namespace tarnwick::lib
