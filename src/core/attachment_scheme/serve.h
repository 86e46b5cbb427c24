// Answering one request of the tarnwick-attachment scheme: a registered
// image or video attachment of a ticket, whole or as one byte range.
//
// Every outcome is an answer (404/403/500 for a refused lookup, 415 for a
// file that is neither image nor video, 500 for a file that cannot be read,
// 416 for a range that cannot be met); nothing is written and no state is
// kept, so any number of requests may be answered at once on any threads.
// The file is opened without following a link in its last component and
// without blocking, and only a regular file is read.
#ifndef TARNWICK_CORE_ATTACHMENT_SCHEME_SERVE_H_
#define TARNWICK_CORE_ATTACHMENT_SCHEME_SERVE_H_

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/attachment_scheme/attachment_request.h"
#include "core/attachment_scheme/served.h"

namespace tarnwick::core::attachment_scheme {

// The answer to `request` in the project at `root` (its tickets read as
// tickets of `project_key` when given), with the request's "range" header
// value when it had one.
Served serve(const std::filesystem::path& root, std::optional<std::string_view> project_key,
             const AttachmentRequest& request, std::optional<std::string_view> range);

}  // namespace tarnwick::core::attachment_scheme

#endif  // TARNWICK_CORE_ATTACHMENT_SCHEME_SERVE_H_
