// Exchanging two directory entries in one atomic step, and what a volume
// says about being able to.
//
// The update path swaps whole application bundles with swap_paths; ticket
// replacement exchanges a temporary file with the ticket file.
#ifndef TARNWICK_CORE_STORAGE_SWAP_H_
#define TARNWICK_CORE_STORAGE_SWAP_H_

#include <filesystem>
#include <optional>
#include <system_error>

namespace tarnwick::core::storage {

// Exchanges two existing entries (files or folders) of one volume. Answers
// the system error with its number kept; a path holding a NUL byte fails
// before the call.
std::error_code swap_paths(const std::filesystem::path& first, const std::filesystem::path& second);

// Whether the volume holding `path` declares that it can exchange entries:
// yes, no, or unknown. Linux has no such query, so the answer is always
// unknown and callers try the exchange.
std::optional<bool> volume_declares_swap(const std::filesystem::path& path);

// True for the errors by which a volume or kernel says it cannot exchange
// entries at all (EINVAL, ENOTSUP/EOPNOTSUPP, ENOSYS), as opposed to a
// failure of this one exchange.
bool is_swap_unsupported(const std::error_code& error);

}  // namespace tarnwick::core::storage

#endif  // TARNWICK_CORE_STORAGE_SWAP_H_
