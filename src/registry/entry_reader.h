// Reading one entry of the registry file back into a ProjectReference, with
// its labels and property settings.
//
// The rules are those of the registry file: `id`, `name`, `rootPath`,
// `theme` and `reachable` are required; `key` (empty), `starred` (false),
// `order` (0), `labels` (none) and `properties` (every property off) have
// defaults; unknown keys are skipped at every level. A label without
// `color` reads as "slate"; `attentionDays`, `hoursPerDay` and `daysPerWeek`
// are also read under their snake_case names. Refusals are the shared JSON
// reader's texts ("missing field `theme`", "invalid type: ...").
//
// A parsed Json keeps one member per key, so a key written twice in the text
// is not seen here; the registry file reader finds those while parsing.
#ifndef TARNWICK_REGISTRY_ENTRY_READER_H_
#define TARNWICK_REGISTRY_ENTRY_READER_H_

#include "core/model/project_reference.h"
#include "support/json.h"
#include "support/json_reader.h"

namespace tarnwick::registry {

support::JsonRead<core::model::ProjectReference> read_registry_entry(const support::Json& value);

}  // namespace tarnwick::registry

#endif  // TARNWICK_REGISTRY_ENTRY_READER_H_
