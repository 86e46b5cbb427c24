/*
 * Looks up the command line's data folder, then loads its stores; either failure is returned.
 */
#include "cli/state.h"

#include "platform/data_folder.h"

namespace tarnwick::cli {

Result<data_folder::DataFolderStores> state() {
  TW_ASSIGN_OR_RETURN(std::filesystem::path folder, platform::command_line_data_folder());
  return data_folder::load_data_folder(folder);
}

}  // namespace tarnwick::cli
