// The one printed form of the command line tool's JSON: keys in ascending
// byte order at every level, two spaces per level, one member or element per
// line. Records reach it as generic values, so their own member order does
// not show.
#ifndef TARNWICK_CLI_JSON_OUTPUT_H_
#define TARNWICK_CLI_JSON_OUTPUT_H_

#include <string>
#include <string_view>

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

// JSON already in the printed form above, written without building a value
// first: the rows of a large project come straight from each row's own
// compact text.
struct PrintedJson {
  std::string text;
};

// Appends the printed form of `compact`, `depth` levels in (its first line
// unindented, as after a member's name or an element's indentation):
// `compact` is JSON with nothing between its tokens, as the records' own
// writers give it (model::append_json), and what is appended is what
// render() writes for the value it reads as. Members are ordered by the
// bytes of their names as written, which for the records' names (plain ASCII
// words) is the order of their values; strings, numbers and literals are
// copied as written, since both forms write them alike.
void append_printed(std::string& out, std::string_view compact, size_t depth);

// {"error": the error}: the object printed on standard error for a failure.
support::Json error_envelope(const AppError& error);

}  // namespace tarnwick::cli

#endif  // TARNWICK_CLI_JSON_OUTPUT_H_
