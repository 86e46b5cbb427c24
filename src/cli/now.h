// The time stamp of the tool's writes.
#ifndef TARNWICK_CLI_NOW_H_
#define TARNWICK_CLI_NOW_H_

#include <string>

namespace tarnwick::cli {

// The current UTC time as RFC 3339 with exactly three fractional digits and
// "Z", e.g. 2026-07-29T09:30:00.000Z.
std::string now();

}  // namespace tarnwick::cli

#endif  // TARNWICK_CLI_NOW_H_
