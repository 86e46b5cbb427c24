// The update back end as the update path sees it: ask for a newer release,
// download and verify its archive, install it and restart.
//
// The real one puts the desktop's update client behind these calls; the
// update path knows only this interface.
//
// Threads: shared between threads; every operation blocks its caller until
// it ends. download calls its progress callable on the calling thread.
#ifndef TARNWICK_UPDATE_UPDATER_H_
#define TARNWICK_UPDATE_UPDATER_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

#include "update/update_records.h"

namespace tarnwick::update {

// A newer release, none (nothing newer), or why the check failed.
using CheckOutcome = std::variant<std::optional<Release>, UpdateFault>;
// Done (std::monostate), or why the step failed.
using StepOutcome = std::variant<std::monostate, UpdateFault>;

// (bytes received so far since the download started, the announced length).
using ProgressCallback = std::function<void(uint64_t received, std::optional<uint64_t> total)>;

class Updater {
 public:
  virtual ~Updater() = default;
  virtual CheckOutcome check() = 0;
  // Downloads and verifies the archive of the release the last check
  // found, reporting every received chunk, and keeps it for the install.
  virtual StepOutcome download(const ProgressCallback& progress) = 0;
  // Replaces the application with the kept archive and restarts it; on
  // success the process is replaced and the call does not come back.
  virtual StepOutcome install_and_restart() = 0;
};

}  // namespace tarnwick::update

#endif  // TARNWICK_UPDATE_UPDATER_H_
