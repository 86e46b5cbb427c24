#include "cli/json_output.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

#include "support/json_escape.h"
#include "support/parallel.h"

namespace tarnwick::cli {

namespace {

// The last-resort line: built by hand so that it cannot fail the way the
// writer just did. The cause is escaped as a JSON string would be.
std::string serialize_failure(std::string_view cause) {
  std::string out = R"({"error":{"message":"could not serialize output: )";
  support::append_json_escaped(out, cause, support::ShortEscapes::kNewlineReturnTab);
  out += R"("}})";
  return out;
}

// A long array (the rows of a large project) is written element by element
// on several threads. Each element is written alone and moved one level in,
// which gives the same text as writing the whole array at once: the writer
// puts every member and element on a line of its own, and a line feed inside
// a string is always escaped.
constexpr size_t kElementsPerThread = 128;

std::string render_long_array(const support::Json& value) {
  const auto& elements = value.get_ref<const support::Json::array_t&>();
  std::vector<std::string> parts(elements.size());
  std::optional<std::string> failure;
  std::atomic<bool> failed{false};
  std::mutex failure_lock;
  support::for_each_index(elements.size(),
                          [&](size_t i) {
                            try {
                              std::string text = support::dump_json(elements[i], 2);
                              std::string& part = parts[i];
                              part.reserve(text.size() + text.size() / 8);
                              for (char c : text) {
                                part += c;
                                if (c == '\n') part += "  ";
                              }
                            } catch (const std::exception& e) {
                              std::lock_guard<std::mutex> hold(failure_lock);
                              if (!failure) failure = e.what();
                              failed.store(true);
                            }
                          },
                          {.per_thread = kElementsPerThread, .stop = [&] { return failed.load(); }});
  if (failed.load()) return serialize_failure(failure.value_or("unknown error"));

  size_t size = 4;
  for (const std::string& part : parts) size += part.size() + 4;
  std::string out;
  out.reserve(size);
  out += "[\n";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += ",\n";
    out += "  ";
    out += parts[i];
  }
  out += "\n]";
  return out;
}

// The end of the compact value that starts at `at`.
size_t end_of_value(std::string_view text, size_t at) {
  if (at >= text.size()) return text.size();
  if (text[at] == '"') {
    // The next quote not escaped: one with an even run of backslashes
    // before it. Escapes are rare, so the quotes are looked for, not each
    // byte.
    for (size_t quote = text.find('"', at + 1); quote != std::string_view::npos; quote = text.find('"', quote + 1)) {
      size_t backslashes = 0;
      while (text[quote - 1 - backslashes] == '\\') ++backslashes;
      if (backslashes % 2 == 0) return quote + 1;
    }
    return text.size();
  }
  if (text[at] == '{' || text[at] == '[') {
    size_t depth = 0;
    for (size_t i = at; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '"') {
        i = end_of_value(text, i) - 1;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return i + 1;
      }
    }
    return text.size();
  }
  size_t i = at;
  while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']') ++i;
  return i;
}

void indent(std::string& out, size_t depth) { out.append(2 * depth, ' '); }

// One object member: its name without the quotes, and its value.
struct Member {
  std::string_view name;
  std::string_view value;
};

void print(std::string& out, std::string_view value, size_t depth, std::vector<Member>& members);

void print_object(std::string& out, std::string_view object, size_t depth, std::vector<Member>& members) {
  // The members of every open object share one list, each object's after
  // those of the objects around it.
  const size_t first = members.size();
  for (size_t at = 1; at < object.size() && object[at] != '}';) {
    const size_t name_end = end_of_value(object, at);
    const size_t value_end = end_of_value(object, name_end + 1);
    members.push_back(
        {object.substr(at + 1, name_end - at - 2), object.substr(name_end + 1, value_end - name_end - 1)});
    at = value_end + (value_end < object.size() && object[value_end] == ',' ? 1 : 0);
  }
  if (members.size() == first) {
    out += "{}";
    return;
  }
  std::sort(members.begin() + static_cast<std::ptrdiff_t>(first), members.end(),
            [](const Member& a, const Member& b) { return a.name < b.name; });
  out += "{\n";
  for (size_t i = first; i < members.size(); ++i) {
    if (i > first) out += ",\n";
    const Member member = members[i];
    indent(out, depth + 1);
    out += '"';
    out += member.name;
    out += "\": ";
    print(out, member.value, depth + 1, members);
  }
  out += '\n';
  indent(out, depth);
  out += '}';
  members.resize(first);
}

void print_array(std::string& out, std::string_view array, size_t depth, std::vector<Member>& members) {
  if (array.size() <= 2) {
    out += "[]";
    return;
  }
  out += "[\n";
  for (size_t at = 1; at < array.size() && array[at] != ']';) {
    const size_t end = end_of_value(array, at);
    if (at > 1) out += ",\n";
    indent(out, depth + 1);
    print(out, array.substr(at, end - at), depth + 1, members);
    at = end + (end < array.size() && array[end] == ',' ? 1 : 0);
  }
  out += '\n';
  indent(out, depth);
  out += ']';
}

void print(std::string& out, std::string_view value, size_t depth, std::vector<Member>& members) {
  if (value.starts_with('{')) return print_object(out, value, depth, members);
  if (value.starts_with('[')) return print_array(out, value, depth, members);
  out += value;
}

}  // namespace

std::string render(const support::Json& value) {
  try {
    if (value.is_array() && value.size() >= 2 * kElementsPerThread) return render_long_array(value);
    // Text that is not UTF-8 (a path read from disk, say) is written with
    // U+FFFD in its place rather than failing the whole answer.
    return support::dump_json(value, 2);
  } catch (const std::exception& e) {
    return serialize_failure(e.what());
  } catch (...) {
    return serialize_failure("unknown error");
  }
}

std::string render(const support::OrderedJson& value) {
  try {
    return render(support::to_sorted(value));
  } catch (const std::exception& e) {
    return serialize_failure(e.what());
  } catch (...) {
    return serialize_failure("unknown error");
  }
}

void append_printed(std::string& out, std::string_view compact, size_t depth) {
  thread_local std::vector<Member> members;
  print(out, compact, depth, members);
}

support::Json error_envelope(const AppError& error) {
  support::Json envelope = support::Json::object();
  envelope["error"] = error.to_sorted_json();
  return envelope;
}

}  // namespace tarnwick::cli
