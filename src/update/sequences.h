// The two longer sequences of the update commands, run on a blocking
// worker: a download that reports its progress as frames on the page's
// channel, and the install that restarts the application.
#ifndef TARNWICK_UPDATE_SEQUENCES_H_
#define TARNWICK_UPDATE_SEQUENCES_H_

#include <functional>
#include <string>

#include "core/error/result.h"
#include "update/update_path.h"
#include "update/update_records.h"

namespace tarnwick::update {

// Delivers one frame's compact JSON; false when it could not be delivered
// (the page closed its channel).
using FrameSender = std::function<bool(std::string json)>;

// The version a download announces: the pending release's, or "" when
// nothing is pending. Read before the download's worker starts.
std::string announced_version(const UpdatePath& path);

// Sends "started" (with `version`), runs UpdatePath::download with a
// "progress" frame per received chunk and, once download answered a status,
// "finished" (with `version`). A failed download sends nothing more. A frame
// that cannot be delivered is dropped and the download goes on.
Result<UpdateStatus> download_with_frames(UpdatePath& path, const std::string& version, const FrameSender& send);

// Reads the count of durable writes in flight once, then UpdatePath::install
// with it. Returns only when the install did not happen.
Status install_update(UpdatePath& path);

}  // namespace tarnwick::update

#endif  // TARNWICK_UPDATE_SEQUENCES_H_
