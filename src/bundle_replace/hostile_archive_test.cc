// Archives that must not be installed: each is refused at its step with its
// exact message, leaves no staging folder and leaves the installed bundle as
// it was (and nothing is written beside or above it).
#include <elf.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "bundle_replace/archive_test_support.h"
#include "bundle_replace/elf_target.h"
#include "bundle_replace/replace.h"
#include "bundle_replace/step.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::bundle_replace {
namespace {

using test_support::AnsweringPrompt;
using test_support::dir;
using test_support::Entry;
using test_support::file;
using test_support::gzip_of;
using test_support::hardlink;
using test_support::make_archive;
using test_support::minimal_bundle;
using test_support::names_in;
using test_support::special;
using test_support::symlink;
using test_support::tree_of;
using ::testing::ElementsAre;
using testing::HasContext;
using testing::HasMessage;

// Names both the installed bundle's folder and the root folder of the archives built by
// bundle_with.
constexpr char kRoot[] = "Tarnwick.app";

// Puts the case's own entries after those of the minimal bundle, so a case differs from that
// bundle just by what it adds, and links can point at folders that come earlier in the archive.
std::vector<Entry> bundle_with(std::vector<Entry> more) {
  std::vector<Entry> entries = minimal_bundle(kRoot);
  entries.insert(entries.end(), more.begin(), more.end());
  return entries;
}

// The installed bundle the hostile archives try to replace.
class InstalledBundle {
 public:
  // Writes a small bundle with recognisable old contents. The snapshot is taken last, once both
  // files exist, because expect_untouched compares the tree with it.
  InstalledBundle() {
    std::filesystem::create_directories(top_ / "tmp");
    testing::write_file(apps_ / kRoot / "Contents/Info.plist", "old plist");
    testing::write_file(apps_ / kRoot / "Contents/MacOS/tarnwick-desktop", "old program");
    before_ = tree_of(bundle());
  }
  std::filesystem::path bundle() const { return apps_ / kRoot; }
  const std::filesystem::path& apps() const { return apps_; }
  const testing::TempDir& top() const { return top_; }

  // Installed bundle unchanged, no staging folder beside it, nothing new
  // beside or above the folder that holds it.
  void expect_untouched() const {
    // Compares the whole tree with the snapshot, so a changed, added or missing file shows up as
    // well as a missing bundle.
    EXPECT_EQ(tree_of(bundle()), before_);
    // A staging folder left behind would appear here as a second name beside the bundle.
    EXPECT_THAT(names_in(apps_), ElementsAre(kRoot));
    // The level above: an entry that climbed out of the apps folder would add a name to these two.
    EXPECT_THAT(names_in(top_.path()), ElementsAre("apps", "tmp"));
    // ElementsAre with no arguments matches just an empty list.
    EXPECT_THAT(names_in(top_ / "tmp"), ElementsAre());
  }

  // Points the temporary folder into the tree that expect_untouched lists, so that leftovers there
  // fail the test instead of going unseen in the system's own.
  ReplaceSeams seams() const {
    ReplaceSeams seams;
    seams.temporary_folder = top_ / "tmp";
    return seams;
  }

 private:
  // Must stay declared before apps_, whose initializer uses it: members are initialized in the
  // order they are declared.
  testing::TempDir top_;
  std::filesystem::path apps_ = top_ / "apps";
  std::map<std::string, std::string> before_;
};

// One archive and the exact refusal it must get. The bytes come from `raw` when that is set,
// otherwise from `entries` and `gzip`; `step` and `message` are compared with the error that
// replace returns.
struct HostileCase {
  // Also becomes part of the test's name, so it must be unique in the table and hold just letters,
  // digits and underscores, as GoogleTest demands.
  const char* name;
  std::vector<Entry> entries;
  Step step;
  std::string message;
  // Makes the bytes used instead of an archive of `entries`.
  std::string (*raw)() = nullptr;
  // Has no effect when `raw` is set. False leaves out the gzip layer, which the PlainTar case uses
  // to reach the "invalid gzip header" message.
  bool gzip = true;
  // GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
  // failure would show the parameter as raw bytes.
  friend void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }
};

// Holds no state: each case builds its own InstalledBundle in the test body, so no case sees
// another's files.
class HostileArchiveTest : public ::testing::TestWithParam<HostileCase> {};

// Runs one case from start to end: build the bytes, try to replace a fresh installed bundle with
// them, then check the step, the message and the disk.
TEST_P(HostileArchiveTest, IsRefusedAndLeavesEverythingAsItWas) {
  const HostileCase& c = GetParam();
  InstalledBundle installed;
  const std::string archive = c.raw != nullptr ? c.raw() : make_archive(c.entries, c.gzip);
  AnsweringPrompt prompt;
  const Status replaced = replace(archive, installed.bundle(), prompt, installed.seams());
  // ASSERT, because the lines below read error(), which a successful Status does not have to
  // offer.
  ASSERT_FALSE(replaced.ok());
  EXPECT_EQ(step_of(replaced.error()), c.step) << replaced.error().debug();
  EXPECT_THAT(replaced, HasMessage(c.message));
  installed.expect_untouched();
  // The refusal must come before the prompt is run even once.
  EXPECT_EQ(prompt.runs, 0);
}

// A std::string, so that the table can write kApp + "/x"; kRoot is a char array, and adding a
// literal to it would not compile.
const std::string kApp = kRoot;

// Gives AArch64 everywhere except on AArch64 itself, where it gives x86-64. The result therefore
// differs from the running machine, and also holds when that machine is unknown.
uint16_t another_machine() {
  const std::optional<ElfTarget> here = running_elf_target();
  return here && here->machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
}
// The same idea for the word size: a 32-bit build gets ELFCLASS64 and others get ELFCLASS32, so
// the header differs from the running program in its class while the machine argument is left
// unset.
uint8_t another_word_class() {
  const std::optional<ElfTarget> here = running_elf_target();
  return here && here->word_class == ELFCLASS32 ? ELFCLASS64 : ELFCLASS32;
}

// Unreadable archives and bad entries fail at kUnpack, whole but unusable bundles at kCheck.
// SymlinkThreeLevelsUp has 4 components, so its depth starts at 2 and the third ".." is refused by
// the path rules. Other link rows pass those rules and need the later check on disk: in
// TwoLinksEscapeTogether both links start at 1, ".." ends at 0 and "b/../.." goes 2, 1, 0.
// RootLinkToDot passes as well, since "." leaves the depth at 0. RootLinkThenContents shows the
// order: writing through the link is reported before that link's own target is.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileArchiveTest,
    ::testing::Values(
        HostileCase{"TwoRoots",
                    {dir(kApp), file(kApp + "/x"), file("Other.app/y")},
                    Step::kUnpack,
                    "Other.app/y is outside the bundle"},
        HostileCase{"AppleDouble", bundle_with({file(kApp + "/Contents/._Info.plist")}), Step::kUnpack,
                    "Tarnwick.app/Contents/._Info.plist is an AppleDouble file"},
        HostileCase{"ParentInThePath", bundle_with({file(kApp + "/Contents/../../escape")}), Step::kUnpack,
                    "Tarnwick.app/Contents/../../escape is not a plain relative path"},
        HostileCase{"AbsolutePath",
                    {file("/tmp/tarnwick-escape")},
                    Step::kUnpack,
                    "/tmp/tarnwick-escape is not a plain relative path"},
        // tar -C folder -czf archive . writes "./" first.
        HostileCase{"DotFirst",
                    {dir("."), dir("./" + kApp), file("./" + kApp + "/Contents/Info.plist")},
                    Step::kUnpack,
                    "./ is not a plain relative path"},
        HostileCase{"SymlinkThreeLevelsUp",
                    bundle_with({dir(kApp + "/Contents/Frameworks"),
                                 symlink(kApp + "/Contents/Frameworks/l", "../../../escape")}),
                    Step::kUnpack, "Tarnwick.app/Contents/Frameworks/l links outside the bundle"},
        HostileCase{"AbsoluteSymlink", bundle_with({symlink(kApp + "/Contents/l", "/etc/passwd")}), Step::kUnpack,
                    "Tarnwick.app/Contents/l links outside the bundle"},
        // Each passes the depth rule; together c leads out: b is the
        // bundle, b/.. its folder, b/../.. above the staging folder.
        HostileCase{"TwoLinksEscapeTogether",
                    bundle_with({dir(kApp + "/x"), symlink(kApp + "/x/b", ".."), symlink(kApp + "/x/c", "b/../..")}),
                    Step::kUnpack, "Tarnwick.app/x/c links outside the bundle"},
        // A hard link to a link that is harmless where it stands.
        HostileCase{"HardLinkCarriesALinkUpwards",
                    bundle_with({dir(kApp + "/a"), dir(kApp + "/a/b"), symlink(kApp + "/a/b/l", "../.."),
                                 hardlink(kApp + "/l2", kApp + "/a/b/l")}),
                    Step::kUnpack, "Tarnwick.app/l2 links outside the bundle"},
        HostileCase{"RootLinkToDot", {symlink(kApp, ".")}, Step::kUnpack, "Tarnwick.app links outside the bundle"},
        HostileCase{"RootLinkThenContents",
                    {symlink(kApp, "."), file(kApp + "/Contents/Info.plist")},
                    Step::kUnpack,
                    "Tarnwick.app/Contents/Info.plist writes through a link"},
        HostileCase{"HardLinkToAnotherRoot", bundle_with({hardlink(kApp + "/h", "Other.app/x")}), Step::kUnpack,
                    "Tarnwick.app/h links outside the bundle"},
        HostileCase{"HardLinkWithParent", bundle_with({hardlink(kApp + "/h", kApp + "/../x")}), Step::kUnpack,
                    "Tarnwick.app/h links outside the bundle"},
        HostileCase{"WritingThroughALink", bundle_with({symlink(kApp + "/l", "Contents"), file(kApp + "/l/x")}),
                    Step::kUnpack, "Tarnwick.app/l/x writes through a link"},
        HostileCase{"HardLinkThroughALink",
                    bundle_with({symlink(kApp + "/l", "Contents"), hardlink(kApp + "/h", kApp + "/l/Info.plist")}),
                    Step::kUnpack, "Tarnwick.app/h writes through a link"},
        HostileCase{"Fifo", bundle_with({special(kApp + "/Contents/pipe", "fifo")}), Step::kUnpack,
                    "Tarnwick.app/Contents/pipe is a special file"},
        HostileCase{"Device", bundle_with({special(kApp + "/Contents/tty", "chr")}), Step::kUnpack,
                    "Tarnwick.app/Contents/tty is a special file"},
        HostileCase{"PlainTar", minimal_bundle(kApp), Step::kUnpack, "invalid gzip header", nullptr, /*gzip=*/false},
        HostileCase{"NotAnArchive",
                    {},
                    Step::kUnpack,
                    "invalid gzip header",
                    [] { return std::string("not an archive at all"); }},
        HostileCase{"GzipOfNoTar",
                    {},
                    Step::kUnpack,
                    "Unrecognized archive format",
                    [] { return gzip_of("plain text, not a tar archive"); }},
        HostileCase{"Empty", {}, Step::kUnpack, "the archive is empty"},
        HostileCase{"NoInfoPlist",
                    {dir(kApp), dir(kApp + "/Contents"), file(kApp + "/Contents/MacOS/tarnwick-desktop")},
                    Step::kCheck,
                    "the archive's bundle has no Info.plist"},
        HostileCase{"InfoPlistLinksNowhere",
                    {dir(kApp), symlink(kApp + "/Contents/Info.plist", "missing"),
                     file(kApp + "/Contents/MacOS/tarnwick-desktop")},
                    Step::kCheck,
                    "the archive's bundle has no Info.plist"},
        HostileCase{"NoMacOS",
                    {dir(kApp), file(kApp + "/Contents/Info.plist")},
                    Step::kCheck,
                    "the archive's bundle has no executable"},
        HostileCase{"MacOSHoldsOnlyFolders",
                    {file(kApp + "/Contents/Info.plist"), dir(kApp + "/Contents/MacOS/sub")},
                    Step::kCheck,
                    "the archive's bundle has no executable"},
        // Another platform's archive of the same release: signed as well,
        // and unable to start here.
        HostileCase{"ExecutableForAnotherMachine",
                    bundle_with({Entry{kApp + "/Contents/MacOS/tarnwick", "file",
                                       test_support::elf_header_of_this_program(another_machine()), "", 0755}}),
                    Step::kCheck,
                    "the archive's bundle has an executable built for another machine: Contents/MacOS/tarnwick"},
        HostileCase{"ExecutableOfAnotherWordSize",
                    bundle_with({Entry{kApp + "/Contents/MacOS/tarnwick", "file",
                                       test_support::elf_header_of_this_program(std::nullopt, another_word_class()), "",
                                       0755}}),
                    Step::kCheck,
                    "the archive's bundle has an executable built for another machine: Contents/MacOS/tarnwick"}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// The staging folder sits beside the bundle, so the bundle's own volume
// fills up: a 256 KiB tmpfs holds the installed bundle.
TEST(HostileArchiveDiskFullTest, AnArchiveThatDoesNotFitIsRefusedAndRemoved) {
  // Uses a real small volume instead of a simulated error, so the failure comes from an actual
  // write partway through unpacking.
  testing::TempDir top;
  const std::filesystem::path volume = top / "small";
  std::filesystem::create_directory(volume);
  // Mounting needs privileges that many test environments lack; the case is then skipped with a
  // notice, not failed.
  if (::mount("tarnwick-test", volume.c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "NOTICE: cannot mount a small tmpfs here (" << std::strerror(errno)
                 << "): the disk-full case was not run";
  }
  const std::filesystem::path bundle = volume / kRoot;
  testing::write_file(bundle / "Contents/Info.plist", "old plist");
  testing::write_file(bundle / "Contents/MacOS/tarnwick-desktop", "old program");
  // Taken after both files are written and before replace runs, as the state the failed attempt
  // must leave.
  const auto before = tree_of(bundle);

  // The added file is 1 << 20 bytes, 1 MiB, four times the volume's 256 KiB, so it cannot fit
  // whatever the other entries take. The archive itself is a string in memory and uses no room on
  // the volume.
  const std::string archive =
      make_archive(bundle_with({file(kApp + "/Contents/Resources/big", std::string(1 << 20, 'z'))}));
  AnsweringPrompt prompt;
  const Status replaced = replace(archive, bundle, prompt);
  // EXPECT and not ASSERT from here to the end: a failed ASSERT would return at once and skip the
  // unmount on the last line. Error 28 is ENOSPC on Linux.
  EXPECT_THAT(replaced, HasMessage("No space left on device (os error 28)"));
  EXPECT_THAT(replaced, HasContext("step", "Unpack"));
  EXPECT_THAT(replaced, HasContext("errno", "ENOSPC"));
  EXPECT_EQ(tree_of(bundle), before);
  // The partly unpacked files must be gone too, or the full volume would stay full. This has to be
  // read before the unmount, which takes the volume's contents out of sight.
  EXPECT_THAT(names_in(volume), ElementsAre(kRoot));
  ::umount2(volume.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace tarnwick::bundle_replace
