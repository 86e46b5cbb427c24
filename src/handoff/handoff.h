// Hand-offs to the operating system: open a web address, open a file with
// its default application, show a file in the file manager. Each answers
// only whether the system accepted the request; none raises an error.
// hand_to_macos turns a refused file hand-off into the error the page shows.
//
// Handoff is the seam: the desktop uses system_handoff(), tests a recording
// fake. The system one keeps no state and may be called from any thread.
#ifndef TARNWICK_HANDOFF_HANDOFF_H_
#define TARNWICK_HANDOFF_HANDOFF_H_

#include <filesystem>
#include <string_view>

#include "core/error/result.h"

namespace tarnwick::handoff {

class Handoff {
 public:
  virtual ~Handoff() = default;
  // False when the text is no valid absolute URI; otherwise whether the
  // default handler of its scheme was launched with it.
  virtual bool open_web_url(std::string_view address) = 0;
  // False, without asking the system, for a path that is not UTF-8;
  // otherwise whether the default application of the file's type was
  // launched with its file URI.
  virtual bool open_in_default_app(const std::filesystem::path& path) = 0;
  // False, without asking the system, for a path that is not UTF-8;
  // otherwise whether the file manager on the session bus accepted to show
  // the file (org.freedesktop.FileManager1.ShowItems). No bus, no file
  // manager, an error or no answer within a few seconds: false.
  virtual bool reveal_in_finder(const std::filesystem::path& path) = 0;
};

// The operating system's hand-offs (GIO and the session bus).
Handoff& system_handoff();

// Success when `accepted`; otherwise io, recoverable, "macOS would not
// {verb} {file name}." with the path's last component (empty when it is not
// UTF-8) and context `path`, the path as display text.
Status hand_to_macos(bool accepted, std::string_view verb, const std::filesystem::path& path);

}  // namespace tarnwick::handoff

#endif  // TARNWICK_HANDOFF_HANDOFF_H_
