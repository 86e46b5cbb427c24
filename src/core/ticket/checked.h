// Checked<T> for the ticket model: the shared value-or-Diagnostic type of
// core/error/checked.h, under the name the ticket and project code use.
#ifndef TARNWICK_CORE_TICKET_CHECKED_H_
#define TARNWICK_CORE_TICKET_CHECKED_H_

#include "core/error/checked.h"

namespace tarnwick::core::ticket {

using core::error::Checked;

}  // namespace tarnwick::core::ticket

#endif  // TARNWICK_CORE_TICKET_CHECKED_H_
