// The registry file's text form: `project-registry.json` is a JSON array of
// entries in list order, each written with all ten keys in their fixed order,
// two spaces of indentation, ": " between key and value and no line feed
// after the closing bracket ("[]" for no entries).
//
// Reading gives the entries in the order a load arranges them: the entries
// that carry `order` first, sorted by it (stable), then the others in name
// order (as_drawn, stable); each is then marked reachable and numbered by its
// place. A key of a record given twice in one object makes the file invalid
// even though a parsed JSON object would keep only one of the two.
//
// Pure functions of their input.
#ifndef TARNWICK_REGISTRY_REGISTRY_FILE_H_
#define TARNWICK_REGISTRY_REGISTRY_FILE_H_

#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.h"
#include "core/model/project_reference.h"
#include "support/json_reader.h"

namespace tarnwick::registry {

using Entries = std::vector<core::model::ProjectReference>;

// The file's bytes. Fails only with "Serializing project registry failed:
// {}" (internal, not recoverable).
Result<std::string> render_registry(const Entries& entries);

// The entries in load order, or the reader's description of the fault: the
// JSON syntax error with its line and column, "duplicate field `{}`", or the
// refusal of the first entry that does not read (without line and column).
support::JsonRead<Entries> parse_registry(std::string_view bytes);

// Sets every entry's `order` to its index.
void renumber(Entries& entries);

}  // namespace tarnwick::registry

#endif  // TARNWICK_REGISTRY_REGISTRY_FILE_H_
