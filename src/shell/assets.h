// The page's files, compiled into the desktop program, and the answers the
// app scheme gives from them.
//
// The table is generated at build time from the front end's output folder
// (cmake/embed_assets.cmake); every entry keeps its path under that folder
// with a leading "/", its media type and its bytes. Plain data, any thread.
#ifndef TARNWICK_SHELL_ASSETS_H_
#define TARNWICK_SHELL_ASSETS_H_

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick::shell {

struct Asset {
  std::string_view path;
  std::string_view media_type;
  std::span<const unsigned char> bytes;

  std::string_view text() const { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }
};

using AssetTable = std::span<const Asset>;

// The entry of `path` exactly as written (no decoding), or nullptr.
const Asset* find_asset(AssetTable table, std::string_view path);

struct AssetAnswer {
  int status = 200;
  std::string media_type;
  std::string_view body;  // into the table, or a static text
  std::vector<std::pair<std::string, std::string>> headers;
};

// The answer to a request for `path` (without query or fragment): "/" and
// "/index.html" give the entry page, every other entry its own file, anything
// else 404. Every answer carries the page's content security policy.
AssetAnswer answer_asset(AssetTable table, std::string_view path, std::string_view content_security_policy);

}  // namespace tarnwick::shell

#endif  // TARNWICK_SHELL_ASSETS_H_
