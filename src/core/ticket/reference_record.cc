// Reference records: reading a Ticket References section, the reference
// path rule, the Markdown link escaping and writing a reference record.
#include <algorithm>
#include <string>
#include <utility>

#include "core/ticket/records.h"
#include "core/yaml/reader.h"
#include "core/yaml/scalar.h"
#include "support/utf8.h"

namespace tarnwick::core::ticket {
namespace {

// True when `test` holds for some scalar value of the text; a byte that is
// not UTF-8 counts as U+FFFD, which no rule here singles out.
template <typename Test>
bool any_scalar(std::string_view text, Test test) {
  size_t pos = 0;
  while (pos < text.size()) {
    // A successful decode moves pos past the scalar. After a failed one the branch below steps a
    // single byte, so the loop always advances and picks up again at the next byte.
    std::optional<char32_t> c = support::decode_at(text, pos);
    if (!c) {
      ++pos;
      c = U'\uFFFD';
    }
    if (test(*c)) return true;
  }
  return false;
}

// The path's last part, trailing "/" dropped.
std::string_view last_part(std::string_view path) {
  while (path.ends_with('/')) path.remove_suffix(1);
  // "docs/plans/" gives "plans", while "/" gives an empty view, which stored_reference_path takes
  // as naming no file. The result points into the argument.
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Checks run in order and the first fault is the one reported, so a record yields at most one
// diagnostic.
error::Checked<Reference> read_reference(RawRecord record) {
  // Path and actor faults arrive without a line. Only their message is kept, and the record's line
  // is added here.
  auto refused = [&record](std::string reason) {
    return Diagnostic::parse_failed("A reference record is invalid: " + reason, record.line);
  };
  ReferenceHeader header;
  std::optional<std::string> fault =
      read_record_header(record.header, "ReferenceHeader", [&header](yaml::StructReader& reader) {
        reader.required("id", header.id)
            .required("path", header.path)
            .required("added_at", header.added_at)
            .required("added_by", header.added_by);
      });
  if (fault) return refused(std::move(*fault));
  // Trimmed only for this test: the id is stored as written, so that lookups by exact bytes still
  // find it.
  if (support::trim(header.id).empty()) return refused("id must not be empty");
  if (fault = record_time_fault("added_at", header.added_at); fault) return refused(std::move(*fault));
  // The stored path is the trimmed one, so it can differ from the text in the file.
  error::Checked<std::string> path = stored_reference_path(header.path);
  if (!path.ok()) return refused(std::move(path).diagnostic().message);
  error::Checked<Actor> actor = std::move(header.added_by).into_actor();
  if (!actor.ok()) return refused(std::move(actor).diagnostic().message);
  return Reference{std::move(header.id), std::move(*path), std::move(header.added_at), std::move(*actor)};
}

}  // namespace

void collect_references(std::string_view text, uint32_t first_line, std::vector<Reference>& references,
                        std::vector<Diagnostic>& diagnostics) {
  // An unfinished record has already put its diagnostic on the list before the loop starts, which
  // is why it precedes the refused ones.
  for (RawRecord& record : collect_raw_records(text, first_line, record_markers(RecordKind::kReference), diagnostics)) {
    error::Checked<Reference> reference = read_reference(std::move(record));
    if (reference.ok()) {
      references.push_back(std::move(*reference));
    } else {
      diagnostics.push_back(std::move(reference).diagnostic());
    }
  }
}

error::Checked<std::string> stored_reference_path(std::string_view path) {
  const std::string_view trimmed = support::trim(path);
  if (trimmed.empty()) return Diagnostic::parse_failed("A reference needs a path");
  // Trimming came first, so a line feed at the end of the path is dropped, while one in the middle
  // is refused here.
  if (any_scalar(trimmed, [](char32_t c) { return support::is_control(c); })) {
    return Diagnostic::parse_failed("A reference path is a single line with no control characters");
  }
  if (trimmed.find('\\') != std::string_view::npos) {
    return Diagnostic::parse_failed("A reference path uses forward slashes");
  }
  // Whole segments are compared, so "a..b" passes and "docs/.." does not. For the latter the
  // segments start at 0 and 5; no slash follows the second, so min ends it at the size, 7, and
  // start becomes 8, which would end the loop.
  for (size_t start = 0; start <= trimmed.size();) {
    const size_t slash = std::min(trimmed.find('/', start), trimmed.size());
    if (trimmed.substr(start, slash - start) == "..") {
      return Diagnostic::parse_failed("A reference path may not contain `..`; found " + std::string(trimmed));
    }
    start = slash + 1;
  }
  // This refuses "/", "." and "docs/./", but "./a.md" passes.
  const std::string_view name = last_part(trimmed);
  if (name.empty() || name == ".") {
    return Diagnostic::parse_failed("A reference names a file; found " + std::string(trimmed));
  }
  // Nothing is normalised beyond the trim: "./a//b.md" is stored just so.
  return std::string(trimmed);
}

std::string link_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // An unescaped bracket could end the link text early: "a[1].md" becomes "a\[1\].md".
    if (c == '[' || c == ']' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string link_destination(std::string_view text) {
  // A bare destination would stop at a space, and an empty one would be invisible, so these are
  // wrapped: "my file.md" becomes "<my file.md>".
  const bool wrap = text.empty() || any_scalar(text, [](char32_t c) {
                      return support::is_white_space(c) || support::is_control(c) || c == U'(' || c == U')' ||
                             c == U'<' || c == U'>' || c == U'\\';
                    });
  if (!wrap) return std::string(text);
  // Backslashes already in the text stay as they are: only the angle
  // brackets that would end the destination early are escaped.
  std::string out = "<";
  for (char c : text) {
    if (c == '<' || c == '>') out += '\\';
    out += c;
  }
  out += '>';
  return out;
}

std::string render_reference(const Reference& reference) {
  const RecordMarkers& markers = record_markers(RecordKind::kReference);
  std::string out;
  out += markers.opening;
  out += "\nid: ";
  // Values are encoded so that the YAML reader gets back the same string, even from one that holds
  // YAML syntax.
  out += yaml::encode_scalar(reference.id);
  out += "\npath: ";
  out += yaml::encode_scalar(reference.path);
  out += "\nadded_at: ";
  out += yaml::encode_scalar(reference.added_at);
  out += '\n';
  // The actor block ends with its own line feed, so the terminator can follow directly on a new
  // line.
  render_actor(out, reference.added_by);
  out += kHeaderTerminator;
  out += "\n[";
  // Escaping leaves line breaks alone; on_one_line then turns them into spaces, keeping the link
  // to one body line.
  out += on_one_line(link_text(last_part(reference.path)));
  // "docs/a.md" leads to "../../../docs/a.md", and "/tmp/my notes.md" to "</tmp/my notes.md>". The
  // prefix goes on before wrapping so that it ends up inside the angle brackets.
  out += "](";
  // Tickets live at .tarnwick/tickets/<KEY>/ticket.md: three levels below the
  // project root, which relative reference paths start from.
  out += on_one_line(link_destination(reference.path.starts_with('/') ? reference.path : "../../../" + reference.path));
  out += ")\n";
  out += markers.closing;
  out += '\n';
  return out;
}

}  // namespace tarnwick::core::ticket
