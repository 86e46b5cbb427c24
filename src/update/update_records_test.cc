// The update records against their golden files under tests/contract/,
// member order included; the web tests read the same files.
#include "update/update_records.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "support/json.h"
#include "testing/temp_dir.h"

namespace tarnwick::update {
namespace {

// Returns the text with its final newline, which the progress test counts on.
std::string golden(const std::string& name) {
  return testing::read_file(testing::source_path("tests/contract/" + name));
}

// Both sides through the same compact writer: member order, integers
// against floats and every value count.
void expect_contract(const support::OrderedJson& written, const std::string& name) {
  // Parsing and dumping the file again removes its layout from the comparison, so a golden file
  // may be indented, while the ordered parse keeps its member order.
  const std::optional<support::OrderedJson> expected = support::parse_ordered_json(golden(name));
  // A failed ASSERT leaves only this helper; the calling test goes on to its next status.
  ASSERT_TRUE(expected.has_value()) << name << " is not JSON";
  EXPECT_EQ(support::dump_json(written), support::dump_json(*expected)) << name;
}

const Release kRelease{"0.5.0", "2026-03-01", "Faster board, fewer surprises."};

// The last case has a release without date or notes, so the nulls inside "available" are checked
// apart from the null that stands for no release at all.
TEST(UpdateRecordsTest, EachStatusMatchesItsGoldenFile) {
  expect_contract(to_json(UpdateStatus{UpdateState::kUnavailable, "0.4.0", std::nullopt, false, false}),
                  "update_status_unavailable.json");
  expect_contract(to_json(UpdateStatus{UpdateState::kUpToDate, "0.4.0", std::nullopt, false, true}),
                  "update_status_up_to_date.json");
  expect_contract(to_json(UpdateStatus{UpdateState::kAvailable, "0.4.0", kRelease, true, true}),
                  "update_status_available.json");
  expect_contract(to_json(UpdateStatus{UpdateState::kAvailable, "0.4.0", Release{"0.5.0", std::nullopt, std::nullopt},
                                       false, true}),
                  "update_status_available_release_with_nulls.json");
}

// Progress frames go out on the page's channel exactly as these bytes.
TEST(UpdateRecordsTest, EachProgressFrameMatchesItsGoldenFileByteForByte) {
  // The total of 18446744073709551615, the largest uint64_t, would lose digits if a count passed
  // through a double on its way to the text. The second progress case covers a download with no
  // announced length.
  const struct {
    UpdateProgress frame;
    const char* file;
  } cases[] = {
      {ProgressStarted{"0.5.0"}, "update_progress_started.json"},
      {ProgressReceived{65536, std::numeric_limits<uint64_t>::max()}, "update_progress_progress.json"},
      {ProgressReceived{4096, std::nullopt}, "update_progress_progress_without_total.json"},
      {ProgressFinished{"0.5.0"}, "update_progress_finished.json"},
  };
  for (const auto& c : cases) {
    // Compares raw text without parsing the file, so spacing counts too. The files end in a
    // newline that dump_json does not write, hence the one added here.
    EXPECT_EQ(support::dump_json(to_json(c.frame)) + "\n", golden(c.file)) << c.file;
  }
}

TEST(UpdateRecordsTest, EachFaultBecomesTheErrorOfItsGoldenFileAndIsKnownByName) {
  // Names are spelled out instead of being read from the fault table, so renaming a fault there
  // fails this test. A new fault needs a row here as well, since nothing checks that the list is
  // complete.
  const struct {
    UpdateFault fault;
    const char* name;
    const char* file;
  } cases[] = {
      {UpdateFault::kOffline, "offline", "update_fault_offline.json"},
      {UpdateFault::kBlocked, "blocked", "update_fault_blocked.json"},
      {UpdateFault::kBadManifest, "badManifest", "update_fault_bad_manifest.json"},
      {UpdateFault::kBadSignature, "badSignature", "update_fault_bad_signature.json"},
      {UpdateFault::kCorruptDownload, "corruptDownload", "update_fault_corrupt_download.json"},
      {UpdateFault::kInstallFailed, "installFailed", "update_fault_install_failed.json"},
      {UpdateFault::kUnavailable, "unavailable", "update_fault_unavailable.json"},
      {UpdateFault::kWriteInFlight, "writeInFlight", "update_fault_write_in_flight.json"},
  };
  for (const auto& c : cases) {
    const std::optional<support::Json> expected = support::parse_json(golden(c.file));
    // Ends the whole test at the first unreadable file, so the faults after it go unchecked.
    ASSERT_TRUE(expected.has_value()) << c.file;
    // Compares JSON values, not text, so the layout of these files does not matter.
    EXPECT_EQ(to_app_error(c.fault).to_sorted_json(), *expected) << c.file;
    // Catches table rows out of order: with the first two swapped, kOffline would give "blocked".
    // The reverse lookup below would still pass, because it returns the fault stored in the row it
    // finds.
    EXPECT_EQ(to_string(c.fault), c.name);
    EXPECT_EQ(parse_update_fault(c.name), c.fault);
  }
  // A name differing only in case is unknown, not matched to the nearest fault.
  EXPECT_EQ(parse_update_fault("Offline"), std::nullopt);
  EXPECT_EQ(parse_update_fault(""), std::nullopt);
}

}  // namespace
}  // namespace tarnwick::update
