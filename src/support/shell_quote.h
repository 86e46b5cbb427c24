// A path written as one POSIX shell word, for scripts and for commands a
// message asks the user to run.
#ifndef TARNWICK_SUPPORT_SHELL_QUOTE_H_
#define TARNWICK_SUPPORT_SHELL_QUOTE_H_

#include <filesystem>
#include <string>

namespace tarnwick::support {

// The path as one POSIX shell word: its bytes read as UTF-8 (bytes that are
// not UTF-8 become U+FFFD), every ' written as '\'' and the whole enclosed in
// single quotes. A path that is not UTF-8 may then name another file: the
// administrator prompt refuses such scripts before it runs them.
std::string shell_quote(const std::filesystem::path& path);

}  // namespace tarnwick::support

#endif  // TARNWICK_SUPPORT_SHELL_QUOTE_H_
