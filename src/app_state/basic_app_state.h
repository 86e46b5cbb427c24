// The process-wide state of the workspace: the project registry, the device
// preferences, the running project engines by project id and the files
// chosen in dialogs by token.
//
// The desktop application builds one in its setup hook and keeps it for the
// life of the process; the command line tool builds one for `project init`
// and `project register` and uses only its registry. Commands reach the
// registry and the preferences directly; everything that involves an engine
// goes through the operations here, which drop a project's engine when the
// project is removed or moved or its settings change, so that the next
// command starts a fresh engine that reads the new settings.
//
// BasicAppState is generic over the engine (see EngineMap) so that its rules
// can be tested with a fake; app_state.h names the project engine. Where an
// engine's events go is the starter's business: the desktop program gives
// its one event sink to the starter it builds the state with, and a command
// only asks for its engine.
//
// Threads: any thread may call any operation. AppState takes no lock of its
// own around registry or preferences operations (those stores lock
// themselves), and never holds the engine map's lock while it calls the
// registry. Failures are the registry's or the engine's, passed on
// unchanged.
#ifndef TARNWICK_APP_STATE_BASIC_APP_STATE_H_
#define TARNWICK_APP_STATE_BASIC_APP_STATE_H_

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_state/chosen_files.h"
#include "app_state/engine_map.h"
#include "core/error/result.h"
#include "core/model/project_reference.h"
#include "data_folder/data_folder_stores.h"

namespace tarnwick::app_state {

template <typename Engine>
class BasicAppState {
 public:
  using Engines = EngineMap<Engine>;
  using EnginePtr = typename Engines::EnginePtr;
  using Starter = typename Engines::Starter;
  using Reference = core::model::ProjectReference;

  // Loads the registry, then the preferences; no engine runs yet. `starter`
  // starts an engine on first use. `registry_options` carry the registry's
  // file system and clock (tests).
  static Result<std::unique_ptr<BasicAppState>> create(const std::filesystem::path& folder, Starter starter,
                                                       registry::RegistryStore::Options registry_options = {},
                                                       std::function<std::string()> make_token = nullptr) {
    TW_ASSIGN_OR_RETURN(data_folder::DataFolderStores stores,
                        data_folder::load_data_folder(folder, std::move(registry_options)));
    return std::unique_ptr<BasicAppState>(
        new BasicAppState(std::move(stores), std::move(starter), std::move(make_token)));
  }

  BasicAppState(const BasicAppState&) = delete;
  BasicAppState& operator=(const BasicAppState&) = delete;

  registry::RegistryStore& registry() { return *registry_; }
  const registry::RegistryStore& registry() const { return *registry_; }
  preferences::PreferencesStore& preferences() { return *preferences_; }

  // The project's running engine, started on first use. Fails with
  // "Unknown project id: {}" or the engine's start error, recording nothing.
  Result<EnginePtr> engine(std::string_view id) {
    return engines_.engine(id, [this](std::string_view project) { return registry_->find(project); });
  }

  // The engine's current snapshot. A project whose engine already runs is
  // looked at first, as a start would: when its folder is no longer where
  // the engine read it (Engine::check_folder), that engine is stopped and
  // the check's error answered, so the old rows are not shown as the
  // project's and the next use starts afresh.
  auto open_snapshot(std::string_view id) -> Result<decltype(std::declval<Engine&>().snapshot())> {
    TW_ASSIGN_OR_RETURN(EnginePtr running, opened_engine(id));
    return running->snapshot();
  }

  // The engine's current snapshot as its JSON text (Engine::snapshot_text),
  // the running engine looked at as in open_snapshot.
  Result<std::string> open_snapshot_text(std::string_view id) {
    TW_ASSIGN_OR_RETURN(EnginePtr running, opened_engine(id));
    return running->snapshot_text();
  }

  // The running engine, or nullptr; starts nothing.
  EnginePtr running_engine(std::string_view id) const { return engines_.lookup(id); }

  Status remove_project(std::string_view id) {
    TW_RETURN_IF_ERROR(registry_->remove(id));
    engines_.drop(id);
    return {};
  }

  Result<Reference> relocate_project(std::string_view id, const std::filesystem::path& folder) {
    return reopened(id, registry_->relocate(id, folder));
  }

  Result<Reference> update_project_name(std::string_view id, std::string_view name) {
    return reopened(id, registry_->update_name(id, name));
  }
  Result<Reference> update_project_theme(std::string_view id, std::string_view theme) {
    return reopened(id, registry_->update_theme(id, theme));
  }
  Result<Reference> add_project_label(std::string_view id, std::string_view slug, std::string_view name,
                                      std::string_view color) {
    return reopened(id, registry_->add_label(id, slug, name, color));
  }
  Result<Reference> update_type_value(std::string_view id, std::string_view slug, std::optional<std::string_view> name,
                                      std::optional<std::string_view> color) {
    return reopened(id, registry_->update_type_value(id, slug, name, color));
  }
  Result<Reference> set_tshirt_scale(std::string_view id, const std::vector<std::string>& values) {
    return reopened(id, registry_->set_tshirt_scale(id, values));
  }
  Result<Reference> set_attention_days(std::string_view id, uint32_t days) {
    return reopened(id, registry_->set_attention_days(id, days));
  }
  Result<Reference> set_estimate_system(std::string_view id, core::project::EstimateSystem system) {
    return reopened(id, registry_->set_estimate_system(id, system));
  }
  Result<Reference> set_property_enabled(std::string_view id, core::ticket::Property property, bool enabled) {
    return reopened(id, registry_->set_property_enabled(id, property, enabled));
  }
  Result<Reference> set_estimate_conversion(std::string_view id, double hours_per_day, double days_per_week) {
    return reopened(id, registry_->set_estimate_conversion(id, hours_per_day, days_per_week));
  }

  // Around a registry operation that changed the project: on success the
  // project's engine is dropped and the result passed on; a failure is
  // passed on and the engine keeps running.
  Result<Reference> reopened(std::string_view id, Result<Reference> result) {
    if (result.ok()) engines_.drop(id);
    return result;
  }

  // Holds a dialog's file under a new token.
  std::string hold_chosen_file(std::filesystem::path path) { return chosen_.hold(std::move(path)); }
  // The held file, once; nothing for a token that is not held.
  std::optional<std::filesystem::path> take_chosen_file(std::string_view token) { return chosen_.take(token); }

 private:
  Result<EnginePtr> opened_engine(std::string_view id) {
    if (EnginePtr running = engines_.lookup(id)) {
      if (Status in_place = running->check_folder(); !in_place.ok()) {
        engines_.drop_engine(id, running);
        return std::move(in_place).error();
      }
      return running;
    }
    return engine(id);
  }

  BasicAppState(data_folder::DataFolderStores stores, Starter starter, std::function<std::string()> make_token)
      : registry_(std::move(stores.registry)),
        preferences_(std::move(stores.preferences)),
        engines_(std::move(starter)),
        chosen_(std::move(make_token)) {}

  // Members end in reverse order: the engines stop before the stores go.
  std::unique_ptr<registry::RegistryStore> registry_;
  std::unique_ptr<preferences::PreferencesStore> preferences_;
  Engines engines_;
  ChosenFiles chosen_;
};

}  // namespace tarnwick::app_state

#endif  // TARNWICK_APP_STATE_BASIC_APP_STATE_H_
