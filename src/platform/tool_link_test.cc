/*
 * Checks how a link path is described and how both installs change it, using real files and links
 * in temporary folders. While a RunningFromBundle lives, the running program counts as part of a
 * made-up app, so the status and install calls find a tool to link; without one they report that
 * there is none. The direct install makes the link itself, whereas the administrator install hands
 * a script to a prompt. FakePrompt records that script and gives a chosen answer without running
 * it, and a PkexecPrompt over a small shell script really runs it. Whole statuses and errors are
 * compared, so changed wording or context shows up here.
 */
#include "platform/tool_link.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/bundle_paths.h"
#include "platform/tool_link_test_support.h"
#include "privileged/pkexec_prompt.h"
#include "support/random.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::platform::tool_link {
namespace {

namespace fs = std::filesystem;
using privileged::PromptError;
using privileged::Script;
using tarnwick::testing::HasCode;
using tarnwick::testing::HasContext;
using tarnwick::testing::HasMessage;
using tarnwick::testing::IsOk;
using tarnwick::testing::read_file;
using tarnwick::testing::TempDir;
using tarnwick::testing::write_file;
using test_support::FakePrompt;
using test_support::RunningFromBundle;

// Two things are told apart: the state depends on where the link finally leads, while
// current_target is the text stored in the link itself, neither resolved nor made absolute.
TEST(Describe, TellsEachStateOfTheLinkPath) {
  // Each case makes what is at the link path and answers the target stored
  // in the link, if any.
  using Make =
      std::function<std::optional<fs::path>(const fs::path& dir, const fs::path& link, const fs::path& source)>;
  struct Case {
    std::string name;
    Make make;
    CommandLineState state;
  };
  const Case cases[] = {
      {"nothing there", [](auto&&...) { return std::optional<fs::path>(); }, CommandLineState::kAbsent},
      {"a link to the source",
       [](const fs::path&, const fs::path& link, const fs::path& source) {
         fs::create_symlink(source, link);
         return std::optional(source);
       },
       CommandLineState::kLinked},
      {"a chain of links to the source",
       [](const fs::path& dir, const fs::path& link, const fs::path& source) {
         // The path runs from link to hop1 to hop2 to the source. hop1 stores the bare name
         // "hop2", which is looked up in hop1's own folder. Only the first step, dir/hop1, is
         // reported as the target, though the state follows the chain to its end.
         fs::create_symlink(source, dir / "hop2");
         fs::create_symlink("hop2", dir / "hop1");
         fs::create_symlink(dir / "hop1", link);
         return std::optional(dir / "hop1");
       },
       CommandLineState::kLinked},
      {"a relative link to the source",
       [](const fs::path&, const fs::path& link, const fs::path&) {
         // A relative target starts from the folder that holds the link. From dir/bin, ".." is
         // dir, so this reaches the bundle's tool, and the status must still give the relative
         // text back.
         const fs::path relative = "../Tarnwick.app/Contents/MacOS/tarnwick";
         fs::create_symlink(relative, link);
         return std::optional(relative);
       },
       CommandLineState::kLinked},
      {"a link to a removed file",
       [](const fs::path& dir, const fs::path& link, const fs::path&) {
         // A check that follows the link would find nothing and could call this absent. The link
         // does occupy the path, so it is stale and its target is reported.
         fs::create_symlink(dir / "gone", link);
         return std::optional(dir / "gone");
       },
       CommandLineState::kStale},
      {"a link to another copy",
       [](const fs::path& dir, const fs::path& link, const fs::path&) {
         // The target exists and has the same kind of name, but it is not the source file, so a
         // working link alone is not enough for linked.
         write_file(dir / "other-tarnwick", "");
         fs::create_symlink(dir / "other-tarnwick", link);
         return std::optional(dir / "other-tarnwick");
       },
       CommandLineState::kStale},
      {"a link to itself",
       [](const fs::path&, const fs::path& link, const fs::path&) {
         // Resolving this link fails with an error instead of ending at a file. That must count as
         // stale too, and not escape as an exception.
         fs::create_symlink(link, link);
         return std::optional(link);
       },
       CommandLineState::kStale},
      {"a regular file",
       [](const fs::path&, const fs::path& link, const fs::path&) {
         // What is not a link has no target to report, so the answer stays empty here and for the
         // folder below.
         write_file(link, "x");
         return std::optional<fs::path>();
       },
       CommandLineState::kOccupied},
      {"a folder",
       [](const fs::path&, const fs::path& link, const fs::path&) {
         fs::create_directory(link);
         return std::optional<fs::path>();
       },
       CommandLineState::kOccupied},
  };
  // Each round gets a new bundle, so nothing a case put at the link path is left for the next one.
  for (const Case& c : cases) {
    RunningFromBundle bundle;
    const fs::path dir = bundle.folder();
    // The temporary folder may itself be reached through a link. The canonical path is what
    // command_line_status reports as its source, and the two statuses are compared below.
    const fs::path source = fs::canonical(bundle.source());
    fs::create_directory(dir / "bin");
    const fs::path link = dir / "bin/tarnwick";
    const std::optional<fs::path> target = c.make(dir, link, source);

    const CommandLineStatus status = describe(source, link);
    EXPECT_EQ(status.state, c.state) << c.name;
    EXPECT_EQ(status.source_path, source) << c.name;
    EXPECT_EQ(status.link_path, link) << c.name;
    EXPECT_EQ(status.current_target, target) << c.name;
    EXPECT_EQ(status.manual_command, manual_command(source, link)) << c.name;
    // The running program's status is the same.
    EXPECT_EQ(command_line_status(link), status) << c.name;
  }
}

TEST(Describe, WithoutASourceTheLinkIsNotLookedAt) {
  TempDir dir;
  // With a source this regular file would make the path occupied. The answer is unavailable
  // instead, and the target and manual command stay empty.
  write_file(dir / "tarnwick", "x");
  EXPECT_EQ(describe(std::nullopt, dir / "tarnwick"),
            (CommandLineStatus{.state = CommandLineState::kUnavailable, .link_path = dir / "tarnwick"}));
}

TEST(CommandLineStatusJson, KeepsTheMemberOrderWritesNullsAndShowsPathsAsText) {
  const CommandLineStatus unavailable{.state = CommandLineState::kUnavailable, .link_path = kLinkPath};
  EXPECT_EQ(to_json(unavailable).dump(),
            R"({"state":"unavailable","sourcePath":null,"linkPath":"/usr/local/bin/tarnwick",)"
            R"("currentTarget":null,"manualCommand":null})");
  // The byte FF cannot occur in UTF-8, and JSON text must be valid. The dump therefore shows the
  // replacement character, the bytes EF BF BD, in its place, while the path in the status keeps
  // the original byte.
  const CommandLineStatus stale{.state = CommandLineState::kStale,
                                .source_path = "/opt/T\xFF.app/Contents/MacOS/tarnwick",
                                .link_path = kLinkPath,
                                .current_target = "/old",
                                .manual_command = "sudo ..."};
  EXPECT_EQ(to_json(stale).dump(),
            "{\"state\":\"stale\",\"sourcePath\":\"/opt/T\xEF\xBF\xBD.app/Contents/MacOS/tarnwick\","
            "\"linkPath\":\"/usr/local/bin/tarnwick\",\"currentTarget\":\"/old\",\"manualCommand\":\"sudo ...\"}");
  // The dumps above already cover "unavailable" and "stale"; these are the names of the other
  // three states used here.
  EXPECT_EQ(to_string(CommandLineState::kLinked), "linked");
  EXPECT_EQ(to_string(CommandLineState::kAbsent), "absent");
  EXPECT_EQ(to_string(CommandLineState::kOccupied), "occupied");
}

TEST(ManualCommand, QuotesEveryPathAndFallsBackToTheUsualFolder) {
  // A single-quoted shell word cannot contain a single quote. The word is closed, an escaped quote
  // is added and a new word is opened, so It's becomes 'It'\''s'.
  EXPECT_EQ(manual_command("/Applications/It's here/Tarnwick.app/Contents/MacOS/tarnwick", kLinkPath),
            "sudo mkdir -p '/usr/local/bin' && sudo ln -sf "
            "'/Applications/It'\\''s here/Tarnwick.app/Contents/MacOS/tarnwick' '/usr/local/bin/tarnwick'");
  // A bare name has no parent folder, so mkdir is given the usual folder while the link argument
  // stays as it was passed.
  EXPECT_EQ(manual_command("/s", "tarnwick"), "sudo mkdir -p '/usr/local/bin' && sudo ln -sf '/s' 'tarnwick'");
}

TEST(BundledCommand, IsTheToolBesideTheRunningProgramWhenItIsAFile) {
  // The test program itself runs from no bundle.
  EXPECT_EQ(bundled_command(), std::nullopt);
  {
    // The steps below change one bundle in turn, and each starts from what the step before left at
    // the tool's path.
    RunningFromBundle bundle;
    EXPECT_EQ(bundled_command(), fs::canonical(bundle.source()));
    // A link inside the bundle to the real file counts as that file.
    fs::rename(bundle.source(), bundle.folder() / "real-tarnwick");
    fs::create_symlink(bundle.folder() / "real-tarnwick", bundle.source());
    EXPECT_EQ(bundled_command(), fs::canonical(bundle.folder() / "real-tarnwick"));
    // This removes the link only. real-tarnwick is still in the folder, but a file elsewhere under
    // another name does not count as the tool.
    fs::remove(bundle.source());
    EXPECT_EQ(bundled_command(), std::nullopt);
    // Something with the right name exists again, but a folder is not a command that can be
    // linked.
    fs::create_directory(bundle.source());
    EXPECT_EQ(bundled_command(), std::nullopt);
  }
}

TEST(InstallCommandLine, FromABareProgramBothInstallsSayThereIsNothingToInstall) {
  TempDir dir;
  const fs::path link = dir / "bin/tarnwick";
  const char* message =
      "Tarnwick has no copy of the tarnwick command beside it to install. This window is not running from an "
      "installed app.";
  EXPECT_EQ(command_line_status(link), (CommandLineStatus{.state = CommandLineState::kUnavailable, .link_path = link}));
  FakePrompt prompt;
  // Both installs have finished before the first round of the loop, because the list is built
  // first. The loop only checks that their answers agree.
  for (const Result<CommandLineStatus>& installed :
       {install_command_line(link), install_command_line_as_admin(prompt, link)}) {
    EXPECT_THAT(installed, HasCode(ErrorCode::kIo));
    EXPECT_THAT(installed, HasMessage(message));
    ASSERT_FALSE(installed.ok());
    // Trying again from the same program cannot help, so the error is not recoverable. With no
    // source there is no command to offer either, and the context stays empty.
    EXPECT_FALSE(installed.error().recoverable());
    EXPECT_TRUE(installed.error().context().empty());
  }
  // The missing source is noticed before the prompt is used, so nobody is asked for a password in
  // vain, and the link's folder is not created.
  EXPECT_TRUE(prompt.scripts().empty());
  EXPECT_FALSE(fs::exists(dir / "bin"));
}

TEST(InstallCommandLine, LinksTheBundledToolWhereverALinkOrNothingWas) {
  struct Case {
    std::string name;
    std::function<void(const fs::path& dir, const fs::path& link)> make;
    // Cases that leave this out link into dir/bin. The last one names three levels that do not
    // exist, which the install has to create by itself.
    std::string link_folder = "bin";
  };
  const Case cases[] = {
      {"nothing there", [](const fs::path& d, const fs::path&) { fs::create_directory(d / "bin"); }},
      {"a link to a removed file",
       [](const fs::path& d, const fs::path& l) {
         fs::create_directory(d / "bin");
         fs::create_symlink(d / "gone", l);
       }},
      {"a link to another copy",
       [](const fs::path& d, const fs::path& l) {
         fs::create_directory(d / "bin");
         write_file(d / "old", "");
         fs::create_symlink(d / "old", l);
       }},
      {"a link to a folder",
       [](const fs::path& d, const fs::path& l) {
         fs::create_directory(d / "bin");
         fs::create_directory(d / "elsewhere");
         // Moving a new link onto a link to a folder can follow it and drop the new one inside
         // that folder. The old link itself has to be replaced, and the check that "elsewhere" is
         // empty proves it.
         fs::create_directory_symlink(d / "elsewhere", l);
       }},
      {"already linked",
       [](const fs::path& d, const fs::path& l) {
         fs::create_directory(d / "bin");
         // Installing over a link that is already right must succeed as well, so running the
         // install twice does no harm.
         fs::create_symlink(d / "Tarnwick.app/Contents/MacOS/tarnwick", l);
       }},
      {"a missing folder", [](const fs::path&, const fs::path&) {}, "usr/local/bin"},
  };
  for (const Case& c : cases) {
    RunningFromBundle bundle;
    const fs::path dir = bundle.folder();
    const fs::path link = dir / c.link_folder / "tarnwick";
    c.make(dir, link);

    const Result<CommandLineStatus> installed = install_command_line(link);
    ASSERT_THAT(installed, IsOk()) << c.name;
    // The link holds the canonical path, which is why the source and the current target are the
    // same in the expected status.
    const fs::path source = fs::canonical(bundle.source());
    EXPECT_EQ(*installed, (CommandLineStatus{.state = CommandLineState::kLinked,
                                             .source_path = source,
                                             .link_path = link,
                                             .current_target = source,
                                             .manual_command = manual_command(source, link)}))
        << c.name;
    // Nothing but the link is left in its folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(link.parent_path()), fs::directory_iterator()), 1) << c.name;
    // Only the case with a link to a folder creates "elsewhere".
    if (fs::exists(dir / "elsewhere")) {
      EXPECT_TRUE(fs::is_empty(dir / "elsewhere")) << c.name;
    }
  }
}

TEST(InstallCommandLine, LeavesWhatIsNotALinkAndSaysHowToDoItByHand) {
  RunningFromBundle bundle;
  const fs::path link = bundle.folder() / "bin/tarnwick";
  fs::create_directory(link.parent_path());
  write_file(link, "someone else's");
  // The manual command uses the canonical source, as the installer does; the bundle's own spelling
  // of the path could differ from it.
  const std::string manual = manual_command(fs::canonical(bundle.source()), link);
  const AppError expected =
      AppError(ErrorCode::kIo, "Tarnwick cannot replace " + link.string() +
                                   ". Move it or rename it, then reopen this pane, or run the line below yourself.")
          .with_context("path", link.string())
          .with_context("command", manual)
          .with_context("state", "occupied");

  const Result<CommandLineStatus> installed = install_command_line(link);
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(), expected);
  // The administrator script says the same with its status 3.
  FakePrompt prompt(PromptError::failed(3, ""));
  const Result<CommandLineStatus> as_admin = install_command_line_as_admin(prompt, link);
  ASSERT_FALSE(as_admin.ok());
  EXPECT_EQ(as_admin.error(), expected);

  // The file keeps its contents and is still alone in the folder, so the refusal left no temporary
  // link beside it.
  EXPECT_EQ(read_file(link), "someone else's");
  EXPECT_EQ(std::distance(fs::directory_iterator(link.parent_path()), fs::directory_iterator()), 1);
}

TEST(InstallCommandLine, ALinkPathWithoutAFolderIsRefusedBeforeAnythingRuns) {
  RunningFromBundle bundle;
  // A bare name has an empty parent path. The false marks the error as not recoverable, since the
  // same path would fail every time.
  const AppError expected =
      AppError(ErrorCode::kIo, "tarnwick has no folder to install into.", false).with_context("path", "tarnwick");
  const Result<CommandLineStatus> installed = install_command_line("tarnwick");
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(), expected);
  FakePrompt prompt;
  const Result<CommandLineStatus> as_admin = install_command_line_as_admin(prompt, "tarnwick");
  ASSERT_FALSE(as_admin.ok());
  EXPECT_EQ(as_admin.error(), expected);
  // No script was recorded, so the path is checked before the prompt is used.
  EXPECT_TRUE(prompt.scripts().empty());
}

TEST(InstallAsAdmin, HandsTheLinkScriptToThePromptWithAFreshTemporaryName) {
  FakePrompt prompt;
  // The same install is asked for twice so that the two temporary names can be compared at the
  // end.
  ASSERT_THAT(install_as_admin("/opt/Tarnwick.app/Contents/MacOS/tarnwick", "/usr/local/bin/tarnwick", prompt), IsOk());
  ASSERT_THAT(install_as_admin("/opt/Tarnwick.app/Contents/MacOS/tarnwick", "/usr/local/bin/tarnwick", prompt), IsOk());
  ASSERT_EQ(prompt.scripts().size(), 2u);
  const Script::InstallLink* first = prompt.scripts()[0].install_link();
  const Script::InstallLink* second = prompt.scripts()[1].install_link();
  // A script of another kind would give no InstallLink, so both pointers are checked before they
  // are used.
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->source, "/opt/Tarnwick.app/Contents/MacOS/tarnwick");
  EXPECT_EQ(first->link, "/usr/local/bin/tarnwick");
  // The temporary link lies in the same folder as the final one, because a rename is a single step
  // only within one file system.
  EXPECT_EQ(first->temporary.parent_path(), "/usr/local/bin");
  const std::string name = first->temporary.filename().string();
  ASSERT_TRUE(name.starts_with(".tarnwick.tarnwick-") && name.ends_with(".tmp")) << name;
  // The prefix ".tarnwick.tarnwick-" has 19 characters and ".tmp" has 4. A 36-character UUID makes
  // a name of 59, and 59 - 19 - 4 leaves exactly the UUID.
  const std::string uuid = name.substr(19, name.size() - 19 - 4);
  // A hyphenated, lowercase version-4 UUID.
  EXPECT_TRUE(support::is_uuid(uuid) && uuid[14] == '4') << name;
  EXPECT_TRUE(std::none_of(uuid.begin(), uuid.end(), [](char c) { return c >= 'A' && c <= 'F'; })) << name;
  EXPECT_NE(first->temporary, second->temporary);
}

TEST(InstallAsAdmin, EachPromptOutcomeBecomesTheInstallersAnswer) {
  const fs::path source = "/opt/Tarnwick.app/Contents/MacOS/tarnwick";
  const fs::path link = "/usr/local/bin/tarnwick";
  const std::string manual = manual_command(source, link);
  // An empty outcome means the prompt reported success, and an empty expected error means the
  // install must succeed.
  struct Case {
    std::string name;
    std::optional<PromptError> outcome;
    std::optional<AppError> expected;
  };
  // Status 3 has a fixed message, so the script's own text is dropped. Other statuses quote that
  // text without its final newline, or the number when there is none, as in "the script exited 2".
  // With no status at all the script never ran, and only then does a general failure also offer
  // the manual command.
  const Case cases[] = {
      {"success", std::nullopt, std::nullopt},
      {"cancelled", PromptError::cancelled(), AppError::cancelled("Nothing was installed.")},
      {"refused", PromptError::refused(),
       AppError::permission_denied("macOS did not accept an administrator password, so nothing was installed. If "
                                   "someone else administers this Mac, they can run the line below.")
           .with_context("path", "/usr/local/bin")
           .with_context("command", manual)},
      {"something not a link in the way", PromptError::failed(3, "ignored"),
       AppError(ErrorCode::kIo,
                "Tarnwick cannot replace /usr/local/bin/tarnwick. Move it or rename it, then "
                "reopen this pane, or run the line below yourself.")
           .with_context("path", "/usr/local/bin/tarnwick")
           .with_context("command", manual)
           .with_context("state", "occupied")},
      {"the script failed", PromptError::failed(1, "mv: cannot move\n"),
       AppError(ErrorCode::kIo, "Tarnwick could not install the command, even as an administrator: mv: cannot move")
           .with_context("path", "/usr/local/bin/tarnwick")},
      {"the script failed silently", PromptError::failed(2, ""),
       AppError(ErrorCode::kIo, "Tarnwick could not install the command, even as an administrator: the script exited 2")
           .with_context("path", "/usr/local/bin/tarnwick")},
      {"the prompt itself failed", PromptError::failed(std::nullopt, "No authentication agent found."),
       AppError(ErrorCode::kIo,
                "Tarnwick could not install the command, even as an administrator: No authentication agent found.")
           .with_context("path", "/usr/local/bin/tarnwick")
           .with_context("command", manual)},
  };
  for (const Case& c : cases) {
    FakePrompt prompt(c.outcome);
    const Status installed = install_as_admin(source, link, prompt);
    if (!c.expected) {
      EXPECT_THAT(installed, IsOk()) << c.name;
    } else {
      // This stops the whole test, not just this case, since error() below is only meaningful on a
      // failed install.
      ASSERT_FALSE(installed.ok()) << c.name;
      EXPECT_EQ(installed.error(), *c.expected) << c.name;
    }
  }
}

TEST(InstallCommandLineAsAdmin, RunsTheRealScriptAndDescribesTheNewLink) {
  RunningFromBundle bundle;
  // Neither "new" nor "new/bin" exists, so the script has to make both before it can link.
  const fs::path link = bundle.folder() / "new/bin/tarnwick";
  fs::create_directory(bundle.folder() / "tools");
  write_file(bundle.folder() / "tools/pkexec", "#!/bin/sh\nexec \"$@\"\n");
  fs::permissions(bundle.folder() / "tools/pkexec", fs::perms::owner_all);
  privileged::PkexecPrompt prompt(bundle.folder() / "tools/pkexec");

  const Result<CommandLineStatus> installed = install_command_line_as_admin(prompt, link);
  ASSERT_THAT(installed, IsOk());
  EXPECT_EQ(installed->state, CommandLineState::kLinked);
  EXPECT_EQ(fs::read_symlink(link), fs::canonical(bundle.source()));
  // A count of one shows that the script's temporary link became the final one and was not left
  // beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(link.parent_path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace tarnwick::platform::tool_link
