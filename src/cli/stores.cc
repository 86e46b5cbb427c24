/*
 * Resolves the data folder first, since loading needs its path, and returns either step's error.
 */
#include "cli/stores.h"

#include "platform/data_folder.h"

namespace tarnwick::cli {

Result<data_folder::DataFolderStores> data_folder_stores() {
  TW_ASSIGN_OR_RETURN(std::filesystem::path folder, platform::command_line_data_folder());
  return data_folder::load_data_folder(folder);
}

}  // namespace tarnwick::cli
