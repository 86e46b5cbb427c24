/*
 * Tests the error text for a refused hand-off, then the system hand-offs against a fake desktop
 * and a private session bus. The launched handler and the file manager write what they receive to
 * files, and the tests read those files to see what really arrived. Refused requests must both
 * return false and leave no line behind.
 */
#include "handoff/handoff.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "handoff/handoff_test_support.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::handoff {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tarnwick::testing::HasCode;
using tarnwick::testing::HasContext;
using tarnwick::testing::HasMessage;
using tarnwick::testing::IsOk;
using tarnwick::testing::read_file;
using tarnwick::testing::write_file;
using test_support::FakeDesktop;
using test_support::SessionBus;
using test_support::wait_for_lines;

TEST(HandToMacos, ARefusalNamesTheFileAndCarriesThePath) {
  EXPECT_THAT(hand_to_macos(true, "open", "/x/y.md"), IsOk());

  struct Case {
    std::string verb;
    std::string path;
    std::string message;
    std::string shown_path;
  };
  // The slash in "/p/folder/" is trimmed before the last component is taken, which would otherwise
  // be empty. A name holding the byte 0xFF is not UTF-8, so the message leaves it out, while the
  // path context keeps its place with U+FFFD, the bytes EF BF BD.
  const Case cases[] = {
      {"open", "/p/.tarnwick/tickets/TW-1/attachments/notes.md", "macOS would not open notes.md.",
       "/p/.tarnwick/tickets/TW-1/attachments/notes.md"},
      {"show", "/p/folder/", "macOS would not show folder.", "/p/folder/"},
      {"show", "/p/\xff.png", "macOS would not show .", "/p/\xEF\xBF\xBD.png"},
      {"open", "relative.txt", "macOS would not open relative.txt.", "relative.txt"},
  };
  for (const Case& c : cases) {
    Status refused = hand_to_macos(false, c.verb, c.path);
    EXPECT_THAT(refused, HasCode(ErrorCode::kIo)) << c.path;
    EXPECT_THAT(refused, HasMessage(c.message)) << c.path;
    EXPECT_THAT(refused, HasContext("path", c.shown_path)) << c.path;
    EXPECT_TRUE(!refused.ok() && refused.error().recoverable());
  }
}

// Registered while globals are initialised, so it is in place before the tests run; GoogleTest
// takes ownership of the object and deletes it.
const auto* const kFakeDesktop = ::testing::AddGlobalTestEnvironment(new FakeDesktop);

TEST(SystemHandoff, OpensAddressesAndFilesWithTheirDefaultHandlerAndSaysWhenNoneTakesThem) {
  Handoff& system = system_handoff();
  const fs::path notes = FakeDesktop::root() / "notes.md";
  write_file(notes, "# Notes\n");
  const fs::path picture = FakeDesktop::root() / "picture.png";
  write_file(picture, "\x89PNG\r\n\x1a\n");

  EXPECT_TRUE(system.open_web_url("https://example.org/tarnwick?x=1"));
  // A successful launch does not mean the handler has written its line yet, so the test waits for
  // it.
  EXPECT_EQ(wait_for_lines(FakeDesktop::record(), 1), "https://example.org/tarnwick?x=1\n");
  // The file goes out as its file URI; the launcher hands a local file to
  // the application as its path.
  EXPECT_TRUE(system.open_in_default_app(notes));
  const std::string both = "https://example.org/tarnwick?x=1\n" + notes.string() + "\n";
  EXPECT_EQ(wait_for_lines(FakeDesktop::record(), 2), both);

  EXPECT_FALSE(system.open_web_url("gopher://example.org/")) << "no handler for the scheme";
  EXPECT_FALSE(system.open_web_url("not an address"));
  EXPECT_FALSE(system.open_web_url(std::string("https://a\0b", 11)));
  EXPECT_FALSE(system.open_in_default_app(picture)) << "no handler for the type";
  EXPECT_FALSE(system.open_in_default_app(FakeDesktop::root() / "\xff.md"));
  EXPECT_FALSE(system.reveal_in_finder(FakeDesktop::root() / "\xff.md"));
  // A handler started by mistake would write a moment later, so the record is read only after a
  // pause.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(read_file(FakeDesktop::record()), both) << "nothing else was handed to the handler";
}

TEST(SystemHandoff, ShowsAFileThroughTheFileManagerOnTheSessionBus) {
  if (std::optional<std::string> missing = SessionBus::missing_tools()) GTEST_SKIP() << *missing;
  tarnwick::testing::TempDir temp;
  const fs::path notes = temp / "notes.md";
  write_file(notes, "# Notes\n");

  SessionBus bus;
  ASSERT_TRUE(bus.start()) << "the bus did not start";
  // The bus answers here but nobody owns the file manager's name, so the call itself fails; this
  // differs from the last case, where no connection can be made.
  EXPECT_FALSE(system_handoff().reveal_in_finder(notes)) << "no file manager on the bus";

  ASSERT_TRUE(bus.start_file_manager());
  EXPECT_TRUE(system_handoff().reveal_in_finder(notes));
  EXPECT_EQ(read_file(bus.shown()), "[\"file://" + notes.string() + "\"]\n");

  bus.stop();
  // Each call opens its own connection, so the stopped bus is noticed at once even though the
  // previous call succeeded.
  EXPECT_FALSE(system_handoff().reveal_in_finder(notes)) << "no bus";
}

}  // namespace
}  // namespace tarnwick::handoff
