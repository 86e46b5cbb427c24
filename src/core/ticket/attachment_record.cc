// Attachment records: reading an Attachments section and writing an
// attachment record.
#include <algorithm>
#include <string>
#include <utility>

#include "core/ticket/records.h"
#include "core/yaml/reader.h"
#include "core/yaml/scalar.h"

namespace tarnwick::core::ticket {
namespace {

// A stored file stays inside the ticket's folder: not absolute, no ".."
// part. Backslashes count as separators, as they are read.
bool inside_ticket_folder(std::string_view file) {
  if (file.starts_with('/')) return false;
  for (size_t start = 0; start <= file.size();) {
    const size_t slash = std::min(file.find('/', start), file.size());
    if (file.substr(start, slash - start) == "..") return false;
    start = slash + 1;
  }
  return true;
}

error::Checked<Attachment> read_attachment(RawRecord record) {
  auto refused = [&record](std::string reason) {
    return Diagnostic::parse_failed("An attachment record is invalid: " + reason, record.line);
  };
  AttachmentHeader header;
  std::optional<std::string> fault =
      read_record_header(record.header, "AttachmentHeader", [&header](yaml::StructReader& reader) {
        reader.required("id", header.id)
            .required("file", header.file)
            .required("name", header.name)
            .required("media_type", header.media_type)
            .required("size", header.size)
            .required("added_at", header.added_at)
            .required("added_by", header.added_by);
      });
  if (fault) return refused(std::move(*fault));
  if (fault = record_time_fault("added_at", header.added_at); fault) return refused(std::move(*fault));
  std::string file = header.file;
  std::replace(file.begin(), file.end(), '\\', '/');
  if (!inside_ticket_folder(file)) {
    return refused("file must be a relative path inside the ticket directory; found " + header.file);
  }
  error::Checked<Actor> actor = std::move(header.added_by).into_actor();
  if (!actor.ok()) return refused(std::move(actor).diagnostic().message);
  return Attachment{
      std::move(header.id),       std::move(file),  std::move(header.name), std::move(header.media_type), header.size,
      std::move(header.added_at), std::move(*actor)};
}

}  // namespace

void collect_attachments(std::string_view text, uint32_t first_line, std::vector<Attachment>& attachments,
                         std::vector<Diagnostic>& diagnostics) {
  for (RawRecord& record :
       collect_raw_records(text, first_line, record_markers(RecordKind::kAttachment), diagnostics)) {
    error::Checked<Attachment> attachment = read_attachment(std::move(record));
    if (attachment.ok()) {
      attachments.push_back(std::move(*attachment));
    } else {
      diagnostics.push_back(std::move(attachment).diagnostic());
    }
  }
}

std::string render_attachment(const Attachment& attachment) {
  const RecordMarkers& markers = record_markers(RecordKind::kAttachment);
  std::string out;
  out += markers.opening;
  out += "\nid: ";
  out += yaml::encode_scalar(attachment.id);
  out += "\nfile: ";
  out += yaml::encode_scalar(attachment.file);
  out += "\nname: ";
  out += yaml::encode_scalar(attachment.name);
  out += "\nmedia_type: ";
  out += yaml::encode_scalar(attachment.media_type);
  out += "\nsize: ";
  out += std::to_string(attachment.size);
  out += "\nadded_at: ";
  out += yaml::encode_scalar(attachment.added_at);
  out += '\n';
  render_actor(out, attachment.added_by);
  out += kHeaderTerminator;
  out += "\n[";
  out += on_one_line(link_text(attachment.name));
  out += "](";
  out += on_one_line(link_destination("./" + attachment.file));
  out += ")\n";
  out += markers.closing;
  out += '\n';
  return out;
}

}  // namespace tarnwick::core::ticket
