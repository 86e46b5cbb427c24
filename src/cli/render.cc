#include "cli/render.h"

#include <exception>

namespace tarnwick::cli {

namespace {

// The last-resort line: built by hand so that it cannot fail the way the
// writer just did. The cause is escaped as a JSON string would be.
std::string serialize_failure(std::string_view cause) {
  std::string out = R"({"error":{"message":"could not serialize output: )";
  for (unsigned char c : cause) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += R"("}})";
  return out;
}

}  // namespace

std::string render(const support::Json& value) {
  try {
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
