#include "cli/json_output.h"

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

support::Json error_envelope(const AppError& error) {
  support::Json envelope = support::Json::object();
  envelope["error"] = error.to_sorted_json();
  return envelope;
}

}  // namespace tarnwick::cli
