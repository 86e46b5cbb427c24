#include "privileged/script.h"

#include <initializer_list>
#include <string_view>

#include "support/shell_quote.h"

namespace tarnwick::privileged {
namespace {

// One line of a script: literal pieces and quoted paths, in order.
class Line {
 public:
  Line& text(std::string_view piece) {
    line_ += piece;
    return *this;
  }
  Line& path(const std::filesystem::path& path) {
    line_ += support::shell_quote(path);
    return *this;
  }
  std::string take() { return std::move(line_); }

 private:
  std::string line_;
};

std::string joined(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& line : lines) {
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

// The folder that holds the link; "/" for a bare name.
std::filesystem::path folder_of(const std::filesystem::path& link) {
  std::filesystem::path folder = link.parent_path();
  return folder.empty() ? std::filesystem::path("/") : folder;
}

std::string install_link_source(const Script::InstallLink& s) {
  const std::filesystem::path folder = folder_of(s.link);
  return joined({
      Line().text("/bin/mkdir -p ").path(folder).text(" || exit 1").take(),
      Line().text("if [ -e ").path(s.link).text(" ] && [ ! -L ").path(s.link).text(" ]; then exit 3; fi").take(),
      Line().text("/bin/ln -s ").path(s.source).text(" ").path(s.temporary).text(" || exit 1").take(),
      Line()
          .text("/bin/mv -f -T ")
          .path(s.temporary)
          .text(" ")
          .path(s.link)
          .text(" || { /bin/rm -f ")
          .path(s.temporary)
          .text("; exit 1; }")
          .take(),
  });
}

std::string replace_bundle_source(const Script::ReplaceBundle& s) {
  const std::string undo_copy = Line().text(" || { /bin/rm -rf ").path(s.staging).text("; exit 1; }").take();
  return joined({
      Line().text("/bin/cp -a -T ").path(s.staged).text(" ").path(s.staging).text(undo_copy).take(),
      Line()
          .text("/bin/chown -R -h \"$(/usr/bin/stat -c %u:%g ")
          .path(s.target)
          .text(")\" ")
          .path(s.staging)
          .text(undo_copy)
          .take(),
      Line().text("/bin/mv -T ").path(s.target).text(" ").path(s.backup).text(undo_copy).take(),
      Line()
          .text("if ! /bin/mv -T ")
          .path(s.staging)
          .text(" ")
          .path(s.target)
          .text("; then /bin/mv -T ")
          .path(s.backup)
          .text(" ")
          .path(s.target)
          .text("; /bin/rm -rf ")
          .path(s.staging)
          .text("; exit 1; fi")
          .take(),
      Line().text("/bin/rm -rf ").path(s.backup).take(),
      Line().text("/usr/bin/touch ").path(s.target).take(),
  });
}

}  // namespace

std::string Script::source() const {
  if (const InstallLink* s = install_link()) return install_link_source(*s);
  return replace_bundle_source(std::get<ReplaceBundle>(kind_));
}

std::vector<std::filesystem::path> Script::paths() const {
  if (const InstallLink* s = install_link()) return {s->source, s->link, s->temporary};
  const ReplaceBundle& s = std::get<ReplaceBundle>(kind_);
  return {s.staged, s.target, s.staging, s.backup};
}

}  // namespace tarnwick::privileged
