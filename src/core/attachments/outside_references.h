// Which of a ticket's references lead outside its project, for the ticket's
// detail view. A reference is judged by where its path resolves to now, so
// a path inside the project that is a link to elsewhere counts as outside.
//
// No state; runs on the caller's thread.
#ifndef TARNWICK_CORE_ATTACHMENTS_OUTSIDE_REFERENCES_H_
#define TARNWICK_CORE_ATTACHMENTS_OUTSIDE_REFERENCES_H_

#include <filesystem>
#include <string>
#include <vector>

#include "core/ticket/ticket.h"

namespace tarnwick::core::attachments {

// The ids, in ticket order, of the references whose path (absolute as it
// is, relative taken from `root`) resolves to a place under neither the
// canonical root nor the root as given. A path that does not resolve (its
// file is gone) is judged as written.
std::vector<std::string> outside_references(const std::filesystem::path& root, const ticket::Ticket& ticket);

// Whether `path` begins with every component of `prefix` (a trailing
// separator of the prefix ignored).
bool starts_with_components(const std::filesystem::path& path, const std::filesystem::path& prefix);

}  // namespace tarnwick::core::attachments

#endif  // TARNWICK_CORE_ATTACHMENTS_OUTSIDE_REFERENCES_H_
