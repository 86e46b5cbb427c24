// The update path's record of its last check, kept in the data folder so
// that a later start of the same version still knows what the check said.
//
// Only an answer that no newer release exists is taken back at start: a
// release found needs the update back end's own copy of the manifest to be
// downloaded, which a new process does not have, and a failed check answers
// nothing. Either way the later start knows that it holds no answer and
// says so, instead of reading "nothing pending" as "up to date".
//
// The file: {"version": the running version that checked, "checkedAtMs":
// milliseconds since the UNIX epoch, "outcome": "upToDate" | "available" |
// "failed"}. A file that does not read as that is no record.
//
// Plain functions; the caller orders the writes (the update path writes
// under its attempt lock).
#ifndef TARNWICK_UPDATE_CHECK_RECORD_H_
#define TARNWICK_UPDATE_CHECK_RECORD_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/result.h"
#include "update/updater.h"

namespace tarnwick::update {

// The file's name in the data folder.
inline constexpr std::string_view kCheckRecordFileName = "update-check.json";

struct CheckRecord {
  enum class Outcome { kUpToDate, kAvailable, kFailed };

  std::string version;
  uint64_t checked_at_ms = 0;
  Outcome outcome = Outcome::kFailed;

  friend bool operator==(const CheckRecord&, const CheckRecord&) = default;
};

CheckRecord::Outcome outcome_of(const CheckOutcome& outcome);

std::string render_check_record(const CheckRecord& record);
std::optional<CheckRecord> parse_check_record(std::string_view text);

// None when there is no file or it is no record.
std::optional<CheckRecord> load_check_record(const std::filesystem::path& file);
Status save_check_record(const std::filesystem::path& file, const CheckRecord& record);

}  // namespace tarnwick::update

#endif  // TARNWICK_UPDATE_CHECK_RECORD_H_
