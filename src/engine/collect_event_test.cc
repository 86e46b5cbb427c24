/*
 * Checks how notifications are folded into a burst, using made-up paths and no files on disk. A
 * parameterized suite covers the mapping from a path to its ticket file, and further tests feed
 * whole events and errors through the collectors and look at the map, the flags and the printed
 * lines. The last test captures standard output and changes the process environment to check the
 * diagnostic switch.
 */
#include "engine/collect_event.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

const std::filesystem::path kTicketsFolder = "/p/.tarnwick/tickets";

struct TargetCase {
  std::string path;
  std::string target;  // empty: ignored
};

class TicketTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(TicketTarget, MapsPathsUnderTheTicketsFolder) {
  const TargetCase& c = GetParam();
  std::optional<std::filesystem::path> target = ticket_target(c.path, kTicketsFolder);
  if (c.target.empty()) {
    // The streamed value is evaluated only when the expectation fails, which is when `target`
    // holds a path, so the dereference is never reached on an empty optional.
    EXPECT_FALSE(target.has_value()) << *target;
  } else {
    // Fatal, because the next line dereferences the optional.
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->string(), c.target);
  }
}

// The rejected paths cover the separate ways out of ticket_target: another file name in the
// ticket's folder, a component too many, a bad key, bytes that are not UTF-8, no component after
// the folder, and a prefix that differs.
INSTANTIATE_TEST_SUITE_P(
    Paths, TicketTarget,
    ::testing::Values(TargetCase{"/p/.tarnwick/tickets/TW-1", "/p/.tarnwick/tickets/TW-1/ticket.md"},
                      TargetCase{"/p/.tarnwick/tickets/TW-1/ticket.md", "/p/.tarnwick/tickets/TW-1/ticket.md"},
                      TargetCase{"/p/.tarnwick/tickets/TW-1/ticket.md.tmp", ""},
                      TargetCase{"/p/.tarnwick/tickets/TW-1/attachments", ""},
                      TargetCase{"/p/.tarnwick/tickets/TW-1/attachments/ticket.md", ""},
                      TargetCase{"/p/.tarnwick/tickets/TW-1/ticket.md/more", ""},
                      TargetCase{"/p/.tarnwick/tickets/not a key", ""},
                      TargetCase{"/p/.tarnwick/tickets/not a key/ticket.md", ""},
                      TargetCase{"/p/.tarnwick/tickets/\xff\xfe", ""}, TargetCase{"/p/.tarnwick/tickets", ""},
                      TargetCase{"/p/.tarnwick/ticketsX/TW-1", ""}, TargetCase{"/p/.tarnwick/tarnwick.yaml", ""},
                      TargetCase{"/elsewhere/TW-1/ticket.md", ""}));

TEST(CollectFileEvent, CountsATicketOncePerEventWhateverItsPaths) {
  ChangedFiles changed;
  Collected first = collect_file_event(
      FileEvent{{kTicketsFolder / "TW-1", kTicketsFolder / "TW-1/ticket.md", kTicketsFolder / "TW-2/ticket.md"}},
      kTicketsFolder, changed);
  (void)collect_file_event(FileEvent{{kTicketsFolder / "TW-1/ticket.md"}}, kTicketsFolder, changed);
  EXPECT_FALSE(first.check_availability);
  EXPECT_FALSE(first.rebuild.has_value());
  // TW-1 gets 1 from the first event, though two of its paths lead there, and 1 from the second,
  // which makes 2. TW-2 is named once. ElementsAre also checks the order, which the map gives by
  // path.
  EXPECT_THAT(changed,
              ElementsAre(Pair(kTicketsFolder / "TW-1/ticket.md", 2u), Pair(kTicketsFolder / "TW-2/ticket.md", 1u)));
}

TEST(CollectFileEvent, TheTicketsFolderItselfAsksForALook) {
  ChangedFiles changed;
  EXPECT_TRUE(collect_file_event(FileEvent{{kTicketsFolder}}, kTicketsFolder, changed).check_availability);
  // Path equality does not normalize: the trailing `.` and empty component make this path differ
  // from the folder. As a ticket path it fails too, because what follows `.` is not ticket.md.
  EXPECT_FALSE(collect_file_event(FileEvent{{"/p/.tarnwick/tickets/./"}}, kTicketsFolder, changed).check_availability);
  EXPECT_THAT(changed, IsEmpty());
}

TEST(CollectFileError, OnlyAVanishedPathIsHarmless) {
  std::vector<std::string> printed;
  // The view is copied into a string, so the recorded text does not depend on the caller's buffer.
  const DiagnosticPrinter print = [&](std::string_view message) { printed.emplace_back(message); };
  Collected vanished =
      collect_file_error(FileEventError{std::make_error_code(std::errc::no_such_file_or_directory), "gone"}, print);
  EXPECT_FALSE(vanished.rebuild.has_value());
  EXPECT_THAT(printed, IsEmpty());

  Collected lost = collect_file_error(FileEventError{std::make_error_code(std::errc::no_buffer_space), "full"}, print);
  // An empty optional compares unequal to a value, so this also fails when no rebuild is asked
  // for.
  EXPECT_EQ(lost.rebuild, core::model::RebuildReason::kOverflow);
  EXPECT_THAT(printed, ElementsAre("watcher overflow or dropped filesystem events; rebuilding index"));
}

// The variable is read on each call, so one process can go through both states. Capturing starts
// before the first call, so a line printed while the variable is unset would show up in the final
// comparison.
TEST(LocalDiagnostic, PrintsOnlyWhenTheVariableIsSetEvenEmpty) {
  ::testing::internal::CaptureStdout();
  ::unsetenv("TARNWICK_LOCAL_DIAGNOSTIC");
  print_local_diagnostic("hidden");
  ::setenv("TARNWICK_LOCAL_DIAGNOSTIC", "", 1);
  print_local_diagnostic("shown");
  ::unsetenv("TARNWICK_LOCAL_DIAGNOSTIC");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "TARNWICK_LOCAL_DIAGNOSTIC shown\n");
}

}  // namespace
}  // namespace tarnwick::engine
