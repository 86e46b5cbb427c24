// The answer of `ticket list`: every ticket file of a project read and
// turned into its row, in the order the store lists the files.
#ifndef TARNWICK_CLI_TICKET_LIST_H_
#define TARNWICK_CLI_TICKET_LIST_H_

#include <filesystem>
#include <string_view>

#include "cli/json_output.h"
#include "core/error/result.h"

namespace tarnwick::cli {

// The printed JSON array of one row per ticket.md under .tarnwick/tickets,
// in scan order: indexed when the file parses as a ticket of `project_key`,
// degraded otherwise. The first file (in scan order) that cannot be read at
// all ends the listing with its error; a missing tickets folder is the
// store's invalid_project error.
//
// Each row is written straight from its compact text (append_printed), which
// gives the text rendering the array's value would; a value of thousands of
// rows would cost more to build and free than reading the files does. Large
// projects are read on several threads; the rows and the error reported are
// the same as reading one file after the other would give.
Result<PrintedJson> list_rows(const std::filesystem::path& root, std::string_view project_key);

}  // namespace tarnwick::cli

#endif  // TARNWICK_CLI_TICKET_LIST_H_
