// The updater over a scripted HTTPS client: what each answer becomes, what is
// kept between check, download and install, and the waits.
#include "update_client/bundle_updater.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "testing/matchers.h"
#include "update/sequences.h"
#include "update_client/updater_test_support.h"

namespace tarnwick::update_client {
namespace {

using https::FailureKind;
using https::ScriptedAnswer;
using test_support::kArchiveUrl;
using test_support::UpdaterFixture;
using update::CheckOutcome;
using update::Release;
using update::StepOutcome;
using update::UpdateFault;

// The fixture's default manifest must give exactly these three fields, because a found release is
// compared whole: a differing date or note is a mismatch even when the version agrees.
const Release kRelease{"0.5.0", "2026-03-01", "Fixes"};

// A check has three kinds of answer: a release, an empty optional when it worked but found nothing
// newer, and a fault. Naming the optional type in both helpers keeps "nothing newer" apart from a
// fault.
CheckOutcome found(Release release) { return std::optional<Release>(std::move(release)); }
CheckOutcome nothing() { return std::optional<Release>(); }
const StepOutcome kStepDone = std::monostate();

// Keeps the JSON frames in the order they were sent. The callable from sender() holds a pointer to
// this object, so the object must stay in place for as long as the callable is used.
struct Frames {
  std::vector<std::string> sent;
  update::FrameSender sender() {
    return [this](std::string json) {
      sent.push_back(std::move(json));
      return true;
    };
  }
  // Only the last frame counts, so a finished event followed by another frame is not accepted. The
  // match is on text: a space after the colon in the JSON would make it fail. With no frames the
  // answer is false.
  bool finished() const { return !sent.empty() && sent.back().find("\"event\":\"finished\"") != std::string::npos; }
};

// ---- Checks ----------------------------------------------------------------

struct CheckCase {
  const char* name;
  ScriptedAnswer answer;
  CheckOutcome expected;
  friend void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }
};

class CheckAnswerTest : public ::testing::TestWithParam<CheckCase> {};

// One check makes one request whatever the answer, so a failure is not retried within the call.
TEST_P(CheckAnswerTest, BecomesItsOutcome) {
  UpdaterFixture f;
  f.client->script(GetParam().answer);
  EXPECT_EQ(f.updater().check(), GetParam().expected);
  // Must stop the test here, since the next line indexes the first request.
  ASSERT_EQ(f.client->request_count(), 1u);
  const https::RecordedRequest request = f.client->requests()[0];
  EXPECT_EQ(request.url, test_support::kManifestUrl);
  // std::get throws when the limit is of the other kind, so this also proves that a check is
  // bounded by total time and not by a stall limit as a download is.
  EXPECT_EQ(std::get<https::TotalLimit>(request.limit).total, std::chrono::seconds(10));
  EXPECT_EQ(request.redirects, https::Redirects::kFollowHttpsOnly);
  EXPECT_EQ(request.max_body_bytes, kMaxManifestBytes);
}

// The default platform is that of the machine running the test; another one gives a manifest with
// no archive for it. The Newer case is found with this short signature text, so a check does not
// verify signatures; that is left to the download.
std::string manifest_of(const std::string& version, const std::string& platform = platform_key()) {
  return test_support::manifest_json(version, kArchiveUrl, "c2ln", platform);
}

// The version is compared before the platform is looked up: 0.5.0 without this platform is a bad
// manifest, but 0.4.0 without it is simply nothing new. 0.4.0-rc.1 sorts below 0.4.0, so it is no
// update. The status is judged before the body: the 404 carries a perfectly good 0.5.0 manifest
// and is still refused. Failures of the connection and timeouts become kOffline, while TLS and
// unclassified failures become kBlocked.
INSTANTIATE_TEST_SUITE_P(
    Answers, CheckAnswerTest,
    ::testing::Values(
        CheckCase{"Newer", ScriptedAnswer::body(200, manifest_of("0.5.0")), found(kRelease)},
        CheckCase{"Same", ScriptedAnswer::body(200, manifest_of("0.4.0")), nothing()},
        CheckCase{"Older", ScriptedAnswer::body(200, manifest_of("0.3.9")), nothing()},
        CheckCase{"PreReleaseOfTheRunningOne", ScriptedAnswer::body(200, manifest_of("0.4.0-rc.1")), nothing()},
        CheckCase{"NewerWithoutThisPlatform", ScriptedAnswer::body(200, manifest_of("0.5.0", "linux-sparc")),
                  UpdateFault::kBadManifest},
        CheckCase{"SameWithoutThisPlatform", ScriptedAnswer::body(200, manifest_of("0.4.0", "linux-sparc")), nothing()},
        CheckCase{"NotAManifest", ScriptedAnswer::body(200, "<html>sign in</html>"), UpdateFault::kBadManifest},
        CheckCase{"NotFound", ScriptedAnswer::body(404, manifest_of("0.5.0")), UpdateFault::kBadManifest},
        CheckCase{"ServerError", ScriptedAnswer::body(500, ""), UpdateFault::kBadManifest},
        CheckCase{"RedirectNotFollowed", ScriptedAnswer::body(302, ""), UpdateFault::kBadManifest},
        CheckCase{"TooLarge", ScriptedAnswer::fail(FailureKind::kTooLarge), UpdateFault::kBadManifest},
        CheckCase{"ConnectFailed", ScriptedAnswer::fail(FailureKind::kConnectFailed), UpdateFault::kOffline},
        CheckCase{"ConnectionBroke", ScriptedAnswer::fail(FailureKind::kConnectionBroke), UpdateFault::kOffline},
        CheckCase{"TimedOut", ScriptedAnswer::fail(FailureKind::kTimedOut), UpdateFault::kOffline},
        CheckCase{"Tls", ScriptedAnswer::fail(FailureKind::kTls), UpdateFault::kBlocked},
        CheckCase{"OtherClientFailure", ScriptedAnswer::fail(FailureKind::kOther), UpdateFault::kBlocked},
        CheckCase{"NotHttps", ScriptedAnswer::fail(FailureKind::kNotHttps), UpdateFault::kCorruptDownload}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BundleUpdaterTest, TheSameReleaseAgainKeepsTheArchiveAnythingElseDropsIt) {
  UpdaterFixture f;
  BundleUpdater& updater = f.updater();
  // Brings the updater to the state each half of the test starts from: 0.5.0 pending and its
  // archive held. The check comes first because a download takes its address and signature from
  // the pending release.
  auto download = [&] {
    f.script_manifest();
    EXPECT_EQ(updater.check(), found(kRelease));
    f.script_archive();
    EXPECT_EQ(updater.download({}), kStepDone);
    EXPECT_TRUE(updater.holds_archive());
  };

  download();
  f.script_manifest();
  EXPECT_EQ(updater.check(), found(kRelease));
  EXPECT_TRUE(updater.holds_archive());
  // A failed check changes nothing.
  f.client->script(ScriptedAnswer::fail(FailureKind::kConnectFailed));
  EXPECT_EQ(updater.check(), CheckOutcome(UpdateFault::kOffline));
  EXPECT_TRUE(updater.holds_archive());

  // The same version with other notes is another release.
  std::string changed = f.manifest();
  // Both words have five letters, and only the notes differ. The version and the archive stay the
  // same, so the drop below can only come from comparing the whole release.
  changed.replace(changed.find("Fixes"), 5, "Other");
  f.client->script(ScriptedAnswer::body(200, changed));
  EXPECT_EQ(updater.check(), found(Release{"0.5.0", "2026-03-01", "Other"}));
  EXPECT_FALSE(updater.holds_archive());

  // The archive was just dropped, so it is fetched again before the second way of losing it: an
  // answer that nothing is newer.
  download();
  f.client->script(ScriptedAnswer::body(200, manifest_of("0.4.0")));
  EXPECT_EQ(updater.check(), nothing());
  EXPECT_FALSE(updater.holds_archive());
  // The pending release went together with its archive. No answer is scripted for this call, as
  // there is nothing left to ask for.
  EXPECT_EQ(updater.download({}), StepOutcome(UpdateFault::kCorruptDownload));
}

TEST(BundleUpdaterTest, ACheckThatAnswersTooLateIsOfflineAndChangesNothing) {
  // Long enough for the first check to come back found on a busy machine;
  // the late one is held at the gate, so the wait always runs out.
  Waits waits;
  // This is the updater's own wait for an answer, apart from the ten-second limit it hands to the
  // client.
  waits.check = std::chrono::seconds(1);
  UpdaterFixture f(std::string(3000, 'a'), waits);
  BundleUpdater& updater = f.updater();
  f.script_manifest("0.5.0");
  ASSERT_EQ(updater.check(), found(kRelease));
  f.script_archive();
  ASSERT_EQ(updater.download({}), kStepDone);

  // Closed only after the first check and download, which need their answers. The 0.6.0 manifest
  // is then held back until the check has given up.
  f.client->close_gate();
  f.script_manifest("0.6.0");
  EXPECT_EQ(updater.check(), CheckOutcome(UpdateFault::kOffline));
  // The gate has to open before the join, or the join would wait for a task that cannot end.
  // Joining before the expectations matters too: otherwise they could pass merely because the late
  // answer had not arrived yet.
  f.client->open_gate();
  f.tasks.join();  // the late answer has come and gone
  // Had the late 0.6.0 become the pending release, this archive would have been dropped as
  // belonging to another one.
  EXPECT_TRUE(updater.holds_archive());
  // Still 0.5.0 pending: its archive is what a download asks for again.
  f.script_archive();
  EXPECT_EQ(updater.download({}), kStepDone);
  EXPECT_EQ(f.client->requests().back().url, kArchiveUrl);
}

TEST(BundleUpdaterTest, ACheckWhoseTaskIsDroppedIsOffline) {
  UpdaterFixture f;
  // Set before the first updater() call, which builds the updater from these parts. The task is
  // destroyed without running, so no answer can ever arrive, and the check must still return.
  f.parts.spawn = [](std::function<void()>) {};
  EXPECT_EQ(f.updater().check(), CheckOutcome(UpdateFault::kOffline));
  EXPECT_EQ(f.updater().download({}), StepOutcome(UpdateFault::kCorruptDownload));
}

// ---- Downloads ---------------------------------------------------------------

TEST(BundleUpdaterTest, ReportsEveryPieceAndAsksWithTheArchiveLimits) {
  UpdaterFixture f;
  BundleUpdater& updater = f.updater();
  EXPECT_EQ(updater.download({}), StepOutcome(UpdateFault::kCorruptDownload)) << "nothing checked yet";
  f.script_manifest();
  ASSERT_EQ(updater.check(), found(kRelease));

  // One check serves both rounds: a finished download leaves the release pending, so it can be
  // fetched again. The rounds differ in whether the server announces the length.
  for (const bool announce : {true, false}) {
    f.script_archive(100, announce);
    std::vector<std::pair<uint64_t, std::optional<uint64_t>>> seen;
    ASSERT_EQ(
        updater.download([&](uint64_t received, std::optional<uint64_t> total) { seen.emplace_back(received, total); }),
        kStepDone);
    // Division rounded up: an archive of 250 bytes comes in (250 + 99) / 100 = 3 pieces.
    ASSERT_EQ(seen.size(), (f.archive.size() + 99) / 100);
    for (size_t i = 0; i < seen.size(); ++i) {
      // The count is cumulative, not per piece: 250 bytes are reported as 100, 200 and 250.
      EXPECT_EQ(seen[i].first, std::min<uint64_t>((i + 1) * 100, f.archive.size()));
      EXPECT_EQ(seen[i].second, announce ? std::optional<uint64_t>(f.archive.size()) : std::nullopt);
    }
  }
  const https::RecordedRequest request = f.client->requests().back();
  EXPECT_EQ(request.url, kArchiveUrl);
  // A download is bounded by connect time and by a minimum rate, not by total time, so its length
  // alone does not end it while bytes keep coming.
  const auto& limit = std::get<https::StallLimit>(request.limit);
  EXPECT_EQ(limit.connect, std::chrono::seconds(10));
  EXPECT_EQ(limit.min_bytes_per_second, 1024u);
  EXPECT_EQ(limit.window, std::chrono::seconds(10));
  // 512 shifted by 20 is 536,870,912 bytes, or 512 MiB.
  EXPECT_EQ(request.max_body_bytes, uint64_t{512} << 20);
  EXPECT_EQ(request.receive_buffer_bytes, 64u * 1024);
  EXPECT_EQ(request.redirects, https::Redirects::kFollowHttpsOnly);
  // Keeps the body of an error answer away from the progress callable; the archive answer cases
  // below count on that.
  EXPECT_TRUE(request.chunks_of_success_only);
}

struct ArchiveCase {
  const char* name;
  ScriptedAnswer answer;
  UpdateFault expected;
  friend void PrintTo(const ArchiveCase& c, std::ostream* os) { *os << c.name; }
};

class ArchiveAnswerTest : public ::testing::TestWithParam<ArchiveCase> {};

TEST_P(ArchiveAnswerTest, BecomesItsFaultAndKeepsNothing) {
  UpdaterFixture f;
  f.script_manifest();
  // Without a pending release the download would answer kCorruptDownload by itself, and the cases
  // expecting that fault would pass without their answer being used.
  ASSERT_EQ(f.updater().check(), found(kRelease));
  f.client->script(GetParam().answer);
  // An error page is no progress of the archive.
  int reported = 0;
  EXPECT_EQ(f.updater().download([&](uint64_t, std::optional<uint64_t>) { ++reported; }),
            StepOutcome(GetParam().expected));
  EXPECT_FALSE(f.updater().holds_archive());
  // The case with status 200 is left out: its bytes count as progress, as they prove wrong only
  // when the signature is checked.
  if (GetParam().answer.status != 200) {
    EXPECT_EQ(reported, 0);
  }
}

// The same answer can mean another fault here than in a check: a 404 or 503 is kOffline instead of
// kBadManifest, and a body past the cap is kCorruptDownload.
INSTANTIATE_TEST_SUITE_P(
    Answers, ArchiveAnswerTest,
    ::testing::Values(
        ArchiveCase{"NotFound", ScriptedAnswer::body(404, "missing"), UpdateFault::kOffline},
        ArchiveCase{"ServerError", ScriptedAnswer::body(503, ""), UpdateFault::kOffline},
        ArchiveCase{"ConnectFailed", ScriptedAnswer::fail(FailureKind::kConnectFailed), UpdateFault::kOffline},
        ArchiveCase{"ConnectionBroke", ScriptedAnswer::fail(FailureKind::kConnectionBroke), UpdateFault::kOffline},
        ArchiveCase{"Stalled", ScriptedAnswer::fail(FailureKind::kTimedOut), UpdateFault::kOffline},
        ArchiveCase{"Tls", ScriptedAnswer::fail(FailureKind::kTls), UpdateFault::kBlocked},
        ArchiveCase{"Other", ScriptedAnswer::fail(FailureKind::kOther), UpdateFault::kBlocked},
        ArchiveCase{"NotHttps", ScriptedAnswer::fail(FailureKind::kNotHttps), UpdateFault::kCorruptDownload},
        ArchiveCase{"PastTheCap", ScriptedAnswer::fail(FailureKind::kTooLarge), UpdateFault::kCorruptDownload},
        ArchiveCase{"NotTheSignedBytes", ScriptedAnswer::body(200, "other bytes"), UpdateFault::kBadSignature}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BundleUpdaterTest, ADownloadWhoseReleaseWasReplacedMeanwhileKeepsNothing) {
  UpdaterFixture f;
  BundleUpdater& updater = f.updater();
  f.script_manifest("0.5.0");
  ASSERT_EQ(updater.check(), found(kRelease));
  // Just over half makes exactly two pieces, 1501 and 1499 for 3000 bytes. The archive is scripted
  // before the manifest because answers are used in order and the download asks first.
  f.script_archive(f.archive.size() / 2 + 1);
  f.script_manifest("0.6.0");
  bool checked = false;
  // The progress callable runs on the waiting thread between two pieces;
  // a check made there lands while the download is under way.
  const StepOutcome outcome = updater.download([&](uint64_t, std::optional<uint64_t>) {
    // std::exchange returns the old value, so only the first piece starts a check; the second
    // would find no scripted answer. The check runs inside the download call on the same thread,
    // so the updater must not hold a plain lock that check() needs while it reports progress.
    if (!std::exchange(checked, true)) {
      EXPECT_EQ(updater.check(), found(Release{"0.6.0", "2026-03-01", "Fixes"}));
    }
  });
  // The bytes are complete and rightly signed for 0.5.0, yet they must not be kept as the archive
  // of 0.6.0.
  EXPECT_EQ(outcome, StepOutcome(UpdateFault::kCorruptDownload));
  EXPECT_FALSE(updater.holds_archive());
}

// ---- Signatures --------------------------------------------------------------

struct SignatureCase {
  const char* name;
  // The manifest's signature text, given the fixture.
  std::string (*signature)(UpdaterFixture&);
  // Changes the archive as served (after it was signed).
  bool flip_archive_byte = false;
  // With the defaults, a row that gives only a name and a signature means: the archive is fetched
  // unchanged and then refused.
  bool verifies = false;
  // Whether the archive is asked for at all.
  bool asks_for_archive = true;
  friend void PrintTo(const SignatureCase& c, std::ostream* os) { *os << c.name; }
};

// Signs the archive as it is at the time of the call, with the keys of this fixture, so it has to
// run before a served copy is altered.
std::string sign(UpdaterFixture& f, const std::string& comment, bool legacy = false) {
  return test_support::base64(f.keys.sign(f.archive, comment, legacy));
}

// The signature file's lines, changed by `edit`, encoded again.
std::string edited(UpdaterFixture& f, void (*edit)(std::vector<std::string>&)) {
  // A minisign signature has four lines: untrusted comment, signature, trusted comment, and the
  // global signature that covers the signature and the trusted comment. The edits address them by
  // index, 0 to 3.
  std::vector<std::string> lines = test_support::lines_of(f.keys.sign(f.archive, "version:0.5.0"));
  edit(lines);
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return test_support::base64(out);
}

// Flips one bit of the bytes a Base64 line encodes.
void flip_in_base64(std::string& line, size_t byte) {
  std::string raw = *decode_base64(line);
  // The length and the encoding stay valid, so a refusal comes from the signature check and not
  // from parsing. In the signature line the first ten bytes are the algorithm and the key id, so
  // byte 20 lies in the signature proper.
  raw[byte] = static_cast<char>(raw[byte] ^ 1);
  line = test_support::base64(raw);
}

class SignatureTest : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(SignatureTest, OnlyAGoodSignatureOfThisReleaseKeepsTheArchive) {
  const SignatureCase& c = GetParam();
  UpdaterFixture f;
  // Called for its effect: it builds the updater, which the update path then shares through
  // f.built.
  f.updater();
  update::UpdatePath update_path("0.4.0", std::make_shared<update::test_support::FakeClock>(1), f.built);
  f.client->script(ScriptedAnswer::body(200, test_support::manifest_json("0.5.0", kArchiveUrl, c.signature(f))));
  ASSERT_TRUE(update_path.check(true).ok());
  std::string served = f.archive;
  // One bit in a copy, after the signature was made over f.archive. The length is unchanged, so
  // only the signature can tell.
  if (c.flip_archive_byte) served[served.size() / 2] = static_cast<char>(served[served.size() / 2] ^ 1);
  f.client->script(ScriptedAnswer::body(200, served));

  Frames frames;
  const Result<update::UpdateStatus> answer =
      update::download_with_frames(update_path, update::announced_version(update_path), frames.sender());
  // Two requests are the manifest and the archive. A signature that is malformed or made with
  // another key is refused before any archive is fetched, which leaves one.
  EXPECT_EQ(f.client->request_count(), c.asks_for_archive ? 2u : 1u);
  if (c.verifies) {
    ASSERT_TRUE(answer.ok()) << answer.error().debug();
    EXPECT_TRUE(answer->downloaded);
    EXPECT_TRUE(frames.finished());
    EXPECT_TRUE(f.built->holds_archive());
  } else {
    ASSERT_FALSE(answer.ok());
    // The user sees the same message whether the refusal came before or after the download.
    EXPECT_EQ(answer.error().message(), "The download could not be verified and was discarded.");
    EXPECT_FALSE(frames.finished());
    EXPECT_FALSE(f.built->holds_archive());
    EXPECT_FALSE(update_path.status().downloaded);
  }
}

// The trailing values are, in order, the flipped byte, whether it verifies and whether the archive
// is asked for. The trusted comment must be exactly "version:" and the pending version, so
// properly signed text with more after it is refused too.
INSTANTIATE_TEST_SUITE_P(
    Signatures, SignatureTest,
    ::testing::Values(
        SignatureCase{"GoodPrehashed", [](UpdaterFixture& f) { return sign(f, "version:0.5.0"); }, false, true},
        SignatureCase{"GoodLegacy", [](UpdaterFixture& f) { return sign(f, "version:0.5.0", true); }, false, true},
        SignatureCase{"ArchiveByteChanged", [](UpdaterFixture& f) { return sign(f, "version:0.5.0"); }, true},
        SignatureCase{"LegacyArchiveByteChanged", [](UpdaterFixture& f) { return sign(f, "version:0.5.0", true); },
                      true},
        SignatureCase{"TrustedCommentChanged",
                      [](UpdaterFixture& f) {
                        // The signature over the archive is still good; the global signature is
                        // what no longer fits.
                        return edited(f, [](std::vector<std::string>& l) { l[2] = "trusted comment: version:0.5.1"; });
                      }},
        // Signed properly, but for another release: an old archive served
        // as this one.
        SignatureCase{"TrustedCommentOfAnotherRelease", [](UpdaterFixture& f) { return sign(f, "version:0.4.1"); }},
        SignatureCase{"TrustedCommentWithMore",
                      [](UpdaterFixture& f) { return sign(f, "version:0.5.0 file:Tarnwick.app.tar.gz"); }},
        SignatureCase{
            "GlobalSignatureChanged",
            [](UpdaterFixture& f) { return edited(f, [](std::vector<std::string>& l) { flip_in_base64(l[3], 10); }); }},
        SignatureCase{
            "SignatureChanged",
            [](UpdaterFixture& f) { return edited(f, [](std::vector<std::string>& l) { flip_in_base64(l[1], 20); }); }},
        SignatureCase{"OtherKey",
                      [](UpdaterFixture& f) {
                        // A fresh key pair signs the right archive with the right comment, so the
                        // key is all that is wrong.
                        test_support::MinisignKeys other;
                        return test_support::base64(other.sign(f.archive, "version:0.5.0"));
                      },
                      false, false, false},
        SignatureCase{"NotBase64", [](UpdaterFixture&) { return std::string("not*base64!"); }, false, false, false},
        SignatureCase{"NotUtf8", [](UpdaterFixture&) { return test_support::base64("untrusted comment: \xff\xfe\n"); },
                      false, false, false},
        SignatureCase{"Truncated",
                      [](UpdaterFixture& f) {
                        const std::string text = f.keys.sign(f.archive, "version:0.5.0");
                        return test_support::base64(text.substr(0, text.size() / 2));
                      },
                      false, false, false},
        SignatureCase{"TruncatedBase64",
                      [](UpdaterFixture& f) {
                        const std::string encoded = sign(f, "version:0.5.0");
                        // Padded Base64 has a length divisible by four, so cutting three
                        // characters leaves a remainder of one, which no valid encoding has.
                        return encoded.substr(0, encoded.size() - 3);
                      },
                      false, false, false},
        SignatureCase{"Empty", [](UpdaterFixture&) { return std::string(); }, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnwick::update_client
