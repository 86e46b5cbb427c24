// Walking the lines of a text in place, each with its line feed (the last
// may have none), without building a list of them first: the readers of a
// ticket pass over every line of a file several times.
#ifndef TARNWICK_SUPPORT_EACH_LINE_H_
#define TARNWICK_SUPPORT_EACH_LINE_H_

#include <string_view>
#include <type_traits>

namespace tarnwick::support {

// Calls visit(line) for each line in order; an empty text has none. A visit
// that returns bool stops the walk by returning false.
template <typename Visit>
void for_each_line(std::string_view text, Visit&& visit) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(start, end - start);
    start = end;
    if constexpr (std::is_same_v<decltype(visit(line)), bool>) {
      if (!visit(line)) return;
    } else {
      visit(line);
    }
  }
}

}  // namespace tarnwick::support

#endif  // TARNWICK_SUPPORT_EACH_LINE_H_
