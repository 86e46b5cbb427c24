// What an attached file is, judged from its leading bytes: a handful of image
// and video signatures, then text (with SVG told apart from other text), and
// for text the file name's extension. A file is stored, served and described
// by its content; the name only picks among kinds of text.
//
// Pure functions: no I/O, no state, safe on any thread.
#ifndef TARNWICK_CORE_ATTACHMENTS_MEDIA_TYPE_H_
#define TARNWICK_CORE_ATTACHMENTS_MEDIA_TYPE_H_

#include <optional>
#include <string_view>

namespace tarnwick::core::attachments {

// The media type of a file whose leading bytes are `bytes`, or nothing when it
// is of no kind Tarnwick attaches (PDF, archives, executables, audio, binary
// data). The returned text is a constant. `name` is used only to choose the
// kind of a text file.
std::optional<std::string_view> media_type(std::string_view bytes, std::string_view name);

// Whether a text reads as an SVG document: after byte order marks, white
// space, XML declarations, comments and an SVG doctype, an <svg element.
bool is_svg(std::string_view text);

}  // namespace tarnwick::core::attachments

#endif  // TARNWICK_CORE_ATTACHMENTS_MEDIA_TYPE_H_
