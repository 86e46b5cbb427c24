// The home folder the password database gives a user, read the one
// thread-safe way (getpwuid_r, its buffer grown as asked).
#ifndef TARNWICK_SUPPORT_PASSWD_HOME_H_
#define TARNWICK_SUPPORT_PASSWD_HOME_H_

#include <sys/types.h>

#include <optional>
#include <string>

namespace tarnwick::support {

// The entry's home folder as its bytes, or nothing when the user has no
// entry or the entry no home.
std::optional<std::string> passwd_home(uid_t uid);

}  // namespace tarnwick::support

#endif  // TARNWICK_SUPPORT_PASSWD_HOME_H_
