#include "update/sequences.h"

#include <atomic>

#include "core/storage/atomic_write.h"
#include "support/json.h"

namespace tarnwick::update {

std::string announced_version(const UpdatePath& path) {
  const UpdateStatus status = path.status();
  return status.available ? status.available->version : std::string();
}

Result<UpdateStatus> download_with_frames(UpdatePath& path, const std::string& version, const FrameSender& send) {
  // A frame the page cannot take is of no use to anyone: it is dropped,
  // whether the sender says so or throws.
  auto deliver = [&send](const UpdateProgress& frame) {
    try {
      (void)send(support::dump_json(to_json(frame)));
    } catch (...) {
    }
  };
  deliver(ProgressStarted{version});
  Result<UpdateStatus> answer = path.download([&deliver](uint64_t received, std::optional<uint64_t> total) {
    deliver(ProgressReceived{received, total});
  });
  if (answer.ok()) deliver(ProgressFinished{version});
  return answer;
}

Status install_update(UpdatePath& path) {
  return path.install(core::storage::WRITES_IN_FLIGHT.load(std::memory_order_seq_cst));
}

}  // namespace tarnwick::update
