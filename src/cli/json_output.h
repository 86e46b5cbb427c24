// The one printed form of the command line tool's JSON: keys in ascending
// byte order at every level, two spaces per level, one member or element per
// line. Records reach it as generic values, so their own member order does
// not show.
#ifndef TARNWICK_CLI_JSON_OUTPUT_H_
#define TARNWICK_CLI_JSON_OUTPUT_H_

#include <string>

#include "core/error/error.h"
#include "support/json.h"

namespace tarnwick::cli {

// The text of the value without a final line feed (the caller adds it). If
// the writer fails, the single line
//   {"error":{"message":"could not serialize output: {cause}"}}
// stands in its place. Never throws.
std::string render(const support::Json& value);
// Same, after sorting every object's keys.
std::string render(const support::OrderedJson& value);

// {"error": the error}: the object printed on standard error for a failure.
support::Json error_envelope(const AppError& error);

}  // namespace tarnwick::cli

#endif  // TARNWICK_CLI_JSON_OUTPUT_H_
