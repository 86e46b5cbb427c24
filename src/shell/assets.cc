/*
 * Compares the request path with each table entry exactly as written and builds the answer around
 * the entry's own bytes, which are not copied, so the table must outlive the answers made from it.
 */
#include "shell/assets.h"

#include <algorithm>

namespace tarnwick::shell {

const Asset* find_asset(AssetTable table, std::string_view path) {
  auto found = std::find_if(table.begin(), table.end(), [&](const Asset& asset) { return asset.path == path; });
  return found == table.end() ? nullptr : &*found;
}

AssetAnswer answer_asset(AssetTable table, std::string_view path, std::string_view content_security_policy) {
  AssetAnswer answer;
  // Added before the lookup, so that the early 404 return carries it too.
  answer.headers.emplace_back("Content-Security-Policy", std::string(content_security_policy));
  const Asset* asset = find_asset(table, path == "/" ? std::string_view("/index.html") : path);
  if (asset == nullptr) {
    answer.status = 404;
    answer.media_type = "text/plain";
    answer.body = "Not found";
    return answer;
  }
  answer.media_type = std::string(asset->media_type);
  answer.body = asset->text();
  return answer;
}

}  // namespace tarnwick::shell
