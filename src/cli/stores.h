// The data folder's stores, for the two commands that record projects in the
// registry (project init, project register). Every other command works on
// its project folder alone.
#ifndef TARNWICK_CLI_STORES_H_
#define TARNWICK_CLI_STORES_H_

#include "core/error/result.h"
#include "data_folder/data_folder_stores.h"

namespace tarnwick::cli {

// The data folder (TARNWICK_DATA_DIR, else the desktop application's; a
// missing HOME is "HOME is not set, so the project registry cannot be
// located") with its registry and preferences loaded as the desktop
// application loads them: the registry first, whose error is returned
// unchanged (an invalid registry file is left untouched), then the
// preferences. The tool starts no engine, so only the stores are built.
Result<data_folder::DataFolderStores> data_folder_stores();

}  // namespace tarnwick::cli

#endif  // TARNWICK_CLI_STORES_H_
