/*
 * Turns the answer of an update check into a small JSON record and back, and keeps it in a file.
 * outcome_of reduces the answer to one of three outcomes, rendering and parsing translate that
 * through one shared name table, and load and save add the file access. Unreadable and malformed
 * files both load as no record.
 */
#include "update/check_record.h"

#include <array>
#include <utility>

#include "core/storage/atomic_write.h"
#include "core/storage/file_system.h"
#include "support/json.h"

namespace tarnwick::update {
namespace {

constexpr std::array<std::pair<CheckRecord::Outcome, std::string_view>, 3> kOutcomes = {{
    {CheckRecord::Outcome::kUpToDate, "upToDate"},
    {CheckRecord::Outcome::kAvailable, "available"},
    {CheckRecord::Outcome::kFailed, "failed"},
}};

}  // namespace

CheckRecord::Outcome outcome_of(const CheckOutcome& outcome) {
  // With the fault ruled out, the answer holds an optional release, and an empty one means up to
  // date.
  if (std::holds_alternative<UpdateFault>(outcome)) return CheckRecord::Outcome::kFailed;
  return std::get<std::optional<Release>>(outcome) ? CheckRecord::Outcome::kAvailable : CheckRecord::Outcome::kUpToDate;
}

std::string render_check_record(const CheckRecord& record) {
  support::OrderedJson out = support::OrderedJson::object();
  out["version"] = record.version;
  out["checkedAtMs"] = record.checked_at_ms;
  for (const auto& [outcome, name] : kOutcomes) {
    if (outcome == record.outcome) out["outcome"] = name;
  }
  return support::dump_json(out, 2) + "\n";
}

std::optional<CheckRecord> parse_check_record(std::string_view text) {
  const std::optional<support::Json> parsed = support::parse_json(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto version = parsed->find("version");
  const auto at = parsed->find("checkedAtMs");
  const auto outcome = parsed->find("outcome");
  // A negative or fractional time is refused here, so the uint64_t read below cannot wrap; other
  // keys are ignored.
  if (version == parsed->end() || !version->is_string() || at == parsed->end() || !at->is_number_unsigned() ||
      outcome == parsed->end() || !outcome->is_string()) {
    return std::nullopt;
  }
  // kFailed only fills the field until a name matches; an unknown name, such as "Available" with a
  // capital, ends as no record.
  CheckRecord record{version->get<std::string>(), at->get<uint64_t>(), CheckRecord::Outcome::kFailed};
  for (const auto& [kind, name] : kOutcomes) {
    if (name == outcome->get<std::string>()) {
      record.outcome = kind;
      return record;
    }
  }
  return std::nullopt;
}

std::optional<CheckRecord> load_check_record(const std::filesystem::path& file) {
  std::string bytes;
  // A true result means the read failed.
  if (core::storage::read_regular_file(file, core::storage::FinalLink::kRefuse, &bytes)) return std::nullopt;
  return parse_check_record(bytes);
}

Status save_check_record(const std::filesystem::path& file, const CheckRecord& record) {
  return core::storage::atomic_write("Saving the last update check", file, render_check_record(record));
}

}  // namespace tarnwick::update
