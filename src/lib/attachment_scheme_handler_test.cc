/*
 * Tests the attachment scheme at two levels: attachment_response is called directly for statuses,
 * bodies and headers, and serve_attachment_call is driven through a responder that parks its
 * answer in a box the test waits on. The fixture stores a picture and a text file through the
 * engine, then makes sure that no engine is running, so an answer can come only from the registry
 * and the project's folder. Header checks and address cutting are tested as plain functions,
 * without a workspace.
 */
#include "lib/attachment_scheme_handler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/attachment_scheme/served.h"
#include "core/model/ticket_row.h"
#include "core/storage/new_ticket.h"
#include "lib/lib_test_support.h"
#include "testing/recording_application.h"

namespace tarnwick::lib {
namespace {

using core::attachment_scheme::Header;
using core::attachment_scheme::Served;

// The length 16 is spelled out because the literal contains NULs and would otherwise end at the
// first. With the padding the picture is 116 bytes long.
const std::string kPicture = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(100, 'p');

// Keeps the one answer of a scheme call.
class AnswerBox {
 public:
  void set(shell::SchemeAnswer answer) {
    {
      std::lock_guard lock(mutex_);
      answers_.push_back(std::move(answer));
    }
    changed_.notify_all();
  }
  // Gives nothing after ten seconds, so an answer that never comes fails the test instead of
  // hanging it. The answer is copied out and remains in the box.
  std::optional<shell::SchemeAnswer> wait() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return !answers_.empty(); });
    if (answers_.empty()) return std::nullopt;
    return answers_.front();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<shell::SchemeAnswer> answers_;
};

// Holds the box jointly with the test: the job may drop its responder while the test is still
// waiting on the box.
class BoxResponder final : public shell::SchemeResponder {
 public:
  explicit BoxResponder(std::shared_ptr<AnswerBox> box) : box_(std::move(box)) {}
  void respond(shell::SchemeAnswer answer) override { box_->set(std::move(answer)); }

 private:
  std::shared_ptr<AnswerBox> box_;
};

// The order of SetUp matters: the files go in through an engine first, and only then is the
// project brought to a state without one.
class AttachmentSchemeTest : public test_support::WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    id_ = create_project("Alpha");
    {
      auto engine = state_->engine(id_);
      ASSERT_TRUE(engine.ok());
      auto created = (*engine)->create_ticket(core::storage::NewTicket{.title = "First"});
      ASSERT_TRUE(created.ok());
      const std::string hash = core::model::content_hash_of(created->ticket);
      key_ = core::model::key_of(created->ticket);
      auto picture = (*engine)->attach_bytes(key_, kPicture, "a.png", hash);
      ASSERT_TRUE(picture.ok()) << picture.error().message();
      // The first attach changed the ticket, so the second must expect the hash of the ticket
      // which that write returned; reusing `hash` would be a conflict.
      auto notes = (*engine)->attach_bytes(key_, "plain notes\n", "notes.txt",
                                           core::model::content_hash_of(picture->written.ticket));
      ASSERT_TRUE(notes.ok()) << notes.error().message();
    }
    // The scheme must do without a running engine.
    ASSERT_TRUE(state_->update_project_theme(id_, "clay").ok());
    // The theme change above is made for its side effect of leaving the project without an engine.
    // This assertion guards the premise of the whole fixture.
    ASSERT_EQ(state_->running_engine(id_), nullptr);
  }

  std::string address(const std::string& rest) { return "/" + id_ + "/" + key_ + "/" + rest; }
  // Passes the path straight on, without request_path, as a caller that has already cut the
  // address would.
  Served get(const std::string& path, std::optional<std::string_view> range = std::nullopt) {
    return attachment_response(app_, "GET", path, range);
  }
  std::optional<std::string> header(const Served& served, const std::string& name) {
    for (const Header& h : served.headers) {
      if (h.first == name) return h.second;
    }
    return std::nullopt;
  }

  std::string id_;
  std::string key_;
};

TEST_F(AttachmentSchemeTest, ServesARegisteredProjectsAttachmentWithoutStartingItsEngine) {
  const Served whole = get(address("attachments/a.png"));
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, kPicture);
  EXPECT_EQ(header(whole, "Content-Type"), "image/png");
  // Asked again after the request, since serving must not start an engine either.
  EXPECT_EQ(state_->running_engine(id_), nullptr);

  // Both ends of a range are included, so 0-3 is four bytes and the answer names "bytes 0-3/116".
  const Served piece = get(address("attachments/a.png"), "bytes=0-3");
  EXPECT_EQ(piece.status, 206);
  EXPECT_EQ(piece.body, kPicture.substr(0, 4));
  EXPECT_EQ(header(piece, "Content-Range"), "bytes 0-3/" + std::to_string(kPicture.size()));

  EXPECT_EQ(get(address("attachments/notes.txt")).status, 415);
  EXPECT_EQ(get(address("attachments/gone.png")).status, 404);
  // The query and fragment are still present here, so the request parser has to cope with them
  // itself.
  EXPECT_EQ(get(address("attachments/a.png?v=2#top")).status, 200);
}

TEST_F(AttachmentSchemeTest, RefusesOtherMethodsOtherAddressesAndProjectsTheRegistryDoesNotKnow) {
  const Served head = attachment_response(app_, "HEAD", address("attachments/a.png"), std::nullopt);
  EXPECT_EQ(head.status, 405);
  EXPECT_EQ(head.body, "Attachments are only read");
  EXPECT_EQ(header(head, "Allow"), "GET");

  // In turn: no file name, another folder, no parts at all, and one part too many.
  for (const std::string& path :
       {address("attachments"), address("files/a.png"), std::string("/"), address("attachments/a.png/more")}) {
    const Served refused = get(path);
    EXPECT_EQ(refused.status, 400) << path;
    EXPECT_EQ(refused.body, "Not an attachment URL") << path;
  }

  // The address is well formed, so an unknown project gives 404 and not 400.
  EXPECT_EQ(get("/ghost/TW-1/attachments/a.png").status, 404);
  ASSERT_TRUE(state_->remove_project(id_).ok());
  // The same address was good until the project left the registry, which is looked up at each
  // request.
  const Served removed = get(address("attachments/a.png"));
  EXPECT_EQ(removed.status, 404);
  EXPECT_EQ(removed.body, "That project is not open in Tarnwick");
  EXPECT_EQ(header(removed, "Content-Type"), "text/plain; charset=utf-8");

  testing::RecordingApplication bare;  // start-up never registered a state
  EXPECT_EQ(attachment_response(bare, "GET", address("attachments/a.png"), std::nullopt).status, 404);
}

TEST(AttachmentScheme, AnswersThatAResponseCannotCarryAreTold) {
  struct Case {
    std::vector<Header> headers;
    bool carriable;
  };
  // Bytes above 127 and tabs may pass, and an empty value is fine, but an empty name is not. The
  // NUL case needs its explicit length of 3, or the value would be just "a".
  const std::vector<Case> cases = {
      {{{"Content-Type", "image/png"}, {"X-Empty", ""}, {"X-Tab", "a\tb"}, {"X-High", "caf\xc3\xa9"}}, true},
      {{{"X-Break", "a\r\nSet-Cookie: x"}}, false},
      {{{"X-Feed", "a\nb"}}, false},
      {{{"X-Nul", std::string("a\0b", 3)}}, false},
      {{{"Bad Name", "x"}}, false},
      {{{"Bad:Name", "x"}}, false},
      {{{"", "x"}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(carriable(Served{.headers = c.headers, .body = "", .status = 200}), c.carriable) << c.headers[0].first;
  }
}

TEST(AttachmentScheme, TheRequestPathLeavesOutHostQueryAndFragment) {
  // With no path after the host the result is "/", even when a query follows directly. Percent
  // escapes such as "%20" are left undecoded.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"tarnwick-attachment://localhost/p/TW-1/attachments/a.png", "/p/TW-1/attachments/a.png"},
      {"tarnwick-attachment://localhost/p/TW-1/attachments/a%20b.png?x=1#f", "/p/TW-1/attachments/a%20b.png"},
      {"tarnwick-attachment://localhost", "/"},
      {"tarnwick-attachment://localhost?x=1", "/"},
      {"tarnwick-attachment://localhost/", "/"},
  };
  for (const auto& [uri, path] : cases) EXPECT_EQ(request_path(uri), path) << uri;
}

TEST_F(AttachmentSchemeTest, TheHandlerAnswersFromABlockingWorkerWithTheMediaTypeApartAndHeadersInOrder) {
  // Sends one request through the real handler and blocks until the worker has answered. The box
  // is shared, so it outlives the responder that is moved into the call.
  auto call = [&](std::vector<std::pair<std::string, std::string>> headers) {
    auto box = std::make_shared<AnswerBox>();
    shell::SchemeCall scheme_call;
    scheme_call.uri = "tarnwick-attachment://localhost" + address("attachments/a.png");
    scheme_call.method = "GET";
    scheme_call.headers = std::move(headers);
    scheme_call.responder = std::make_unique<BoxResponder>(box);
    serve_attachment_call(app_, std::move(scheme_call));
    return box->wait();
  };
  const std::optional<shell::SchemeAnswer> ranged = call({{"range", "bytes=0-3"}});
  ASSERT_TRUE(ranged.has_value());
  EXPECT_EQ(ranged->status, 206);
  EXPECT_EQ(ranged->content_type, "image/png");
  EXPECT_EQ(ranged->body, kPicture.substr(0, 4));
  // The direct answer serves as the model: without its media type, the remaining headers must
  // match in content and order.
  const Served direct = get(address("attachments/a.png"), "bytes=0-3");
  std::vector<Header> expected;
  for (const Header& h : direct.headers) {
    if (h.first != "Content-Type") expected.push_back(h);
  }
  EXPECT_EQ(ranged->headers, expected);

  // A range value with a byte that is not visible ASCII is no range at all.
  const std::optional<shell::SchemeAnswer> whole = call({{"range", "bytes=0-3\xc3\xa9"}});
  ASSERT_TRUE(whole.has_value());
  // The unusable range is ignored, not refused: status 200 with the full body instead of 206 or an
  // error.
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body, kPicture);
}

}  // namespace
}  // namespace tarnwick::lib
