// The two jobs Tarnwick may do with administrator rights, each written as a
// short POSIX shell script with every path quoted: linking the command line
// tool onto the command path, and putting a new application bundle in place
// of the installed one when its folder is not writable by the user.
//
// The scripts use the GNU forms of the tools and their absolute Debian paths:
// `mv -T` and `cp -a -T` treat the destination as the name to create or
// replace, never as a folder to move into (a plain `mv` onto a link to a
// folder would put the new link inside that folder).
//
// Pure text: nothing here runs anything.
#ifndef TARNWICK_PRIVILEGED_SCRIPT_H_
#define TARNWICK_PRIVILEGED_SCRIPT_H_

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace tarnwick::privileged {

class Script {
 public:
  // The command line link: make `temporary` a link to `source`, then rename
  // it over `link`. Ends with status 3 when something that is not a link is
  // at `link`; the temporary link is removed when the rename fails.
  struct InstallLink {
    std::filesystem::path source;
    std::filesystem::path link;
    std::filesystem::path temporary;
    friend bool operator==(const InstallLink&, const InstallLink&) = default;
  };

  // The bundle replacement: copy `staged` to `staging` beside `target`, give
  // the copy the target's owner and group, move the target to `backup`, the
  // copy into place (the backup back when that fails), remove the backup and
  // touch the target. A failure before the copy is in place removes the copy
  // and ends with status 1.
  struct ReplaceBundle {
    std::filesystem::path staged;
    std::filesystem::path target;
    std::filesystem::path staging;
    std::filesystem::path backup;
    friend bool operator==(const ReplaceBundle&, const ReplaceBundle&) = default;
  };

  Script(InstallLink install_link) : kind_(std::move(install_link)) {}        // NOLINT
  Script(ReplaceBundle replace_bundle) : kind_(std::move(replace_bundle)) {}  // NOLINT

  const InstallLink* install_link() const { return std::get_if<InstallLink>(&kind_); }
  const ReplaceBundle* replace_bundle() const { return std::get_if<ReplaceBundle>(&kind_); }

  // The shell text: one command per line, joined with line feeds, no line
  // feed after the last.
  std::string source() const;

  // Every path the script names, in the order of its fields.
  std::vector<std::filesystem::path> paths() const;

  friend bool operator==(const Script&, const Script&) = default;

 private:
  std::variant<InstallLink, ReplaceBundle> kind_;
};

}  // namespace tarnwick::privileged

#endif  // TARNWICK_PRIVILEGED_SCRIPT_H_
