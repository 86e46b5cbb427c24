// The two stores of the application data folder, loaded as both programs
// load them. The command line tool needs these alone: it starts no engine,
// and this module stands on the stores only, so the tool links nothing of
// the engine, its watcher or the desktop to load them.
#ifndef TARNWICK_DATA_FOLDER_DATA_FOLDER_STORES_H_
#define TARNWICK_DATA_FOLDER_DATA_FOLDER_STORES_H_

#include <filesystem>
#include <memory>

#include "core/error/result.h"
#include "preferences/preferences_store.h"
#include "registry/registry_store.h"

namespace tarnwick::data_folder {

// The two stores of the data folder, loaded in their order: the registry
// first (its failure is returned and the preferences file is then not looked
// at), then the preferences (which cannot fail).
struct DataFolderStores {
  std::unique_ptr<registry::RegistryStore> registry;
  std::unique_ptr<preferences::PreferencesStore> preferences;
};
Result<DataFolderStores> load_data_folder(const std::filesystem::path& data_folder,
                                          registry::RegistryStore::Options options = {});

}  // namespace tarnwick::data_folder

#endif  // TARNWICK_DATA_FOLDER_DATA_FOLDER_STORES_H_
