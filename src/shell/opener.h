// Hands an address the window will not show (a web page, a mail address) to
// the system's default application.
#ifndef TARNWICK_SHELL_OPENER_H_
#define TARNWICK_SHELL_OPENER_H_

#include <string>

namespace tarnwick::shell {

class UriOpener {
 public:
  virtual ~UriOpener() = default;
  // Any thread; may take a while (the system starts a program). Whether the
  // system accepted it.
  virtual bool open(const std::string& uri) = 0;
};

}  // namespace tarnwick::shell

#endif  // TARNWICK_SHELL_OPENER_H_
