/*
 * Loads the registry and preferences stores over the one file system named in the registry
 * options, and passes ownership of both to the caller.
 */
#include "data_folder/data_folder_stores.h"

namespace tarnwick::data_folder {

Result<DataFolderStores> load_data_folder(const std::filesystem::path& data_folder,
                                          registry::RegistryStore::Options options) {
  // Taken out before `options` is moved into the registry load, because the preferences load still
  // needs the pointer afterwards.
  core::storage::FileSystem* file_system = options.file_system;
  TW_ASSIGN_OR_RETURN(std::unique_ptr<registry::RegistryStore> registry,
                      registry::RegistryStore::load(data_folder, std::move(options)));
  std::unique_ptr<preferences::PreferencesStore> preferences =
      preferences::PreferencesStore::load(data_folder, file_system);
  return DataFolderStores{std::move(registry), std::move(preferences)};
}

}  // namespace tarnwick::data_folder
