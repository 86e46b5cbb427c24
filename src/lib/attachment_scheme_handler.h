// The tarnwick-attachment scheme of the desktop application:
//
//   tarnwick-attachment://localhost/<projectId>/<ticketKey>/attachments/<file>
//
// answers an image or video attachment of a registered project, whole or as
// one byte range. The project is looked up in the registry, never among the
// running engines, so no engine is started to show a picture.
//
// attachment_response is the whole answer as a value; serve_attachment_call
// is the handler a shell installs for the scheme: it reads what it needs of
// the request on the calling (main) thread and computes the answer as one job
// on the runtime's blocking pool, which hands it to the call's responder.
// Neither knows the window toolkit: the desktop's GTK side and a test host
// serve the same handler.
#ifndef TARNWICK_LIB_ATTACHMENT_SCHEME_HANDLER_H_
#define TARNWICK_LIB_ATTACHMENT_SCHEME_HANDLER_H_

#include <optional>
#include <string>
#include <string_view>

#include "core/attachment_scheme/served.h"
#include "shell/application.h"
#include "shell/scheme.h"

namespace tarnwick::lib {

inline constexpr std::string_view kAttachmentNotAnAddress = "Not an attachment URL";
inline constexpr std::string_view kAttachmentProjectNotOpen = "That project is not open in Tarnwick";

// The answer to one request: 405 for a method other than GET, 400 for a path
// that is not an attachment's, 404 when the application state is missing or
// the registry does not know the project (the registry's error is dropped),
// else what the store serves from the project's folder. A store answer that
// a response cannot carry (a header name that is not a token, a value with
// a line break or another control character) becomes an empty 500. Writes
// nothing; any thread.
core::attachment_scheme::Served attachment_response(shell::Application& app, std::string_view method,
                                                    std::string_view path, std::optional<std::string_view> range);

// Whether a response can carry `served`'s headers as they are.
bool carriable(const core::attachment_scheme::Served& served);

// The path of a request address, without the scheme, the host, the query or
// the fragment; "/" when nothing is left.
std::string request_path(std::string_view uri);

// The scheme's handler. Main thread; returns at once, and the call is
// answered from a blocking worker of `app`'s runtime.
void serve_attachment_call(shell::Application& app, shell::SchemeCall call);

}  // namespace tarnwick::lib

#endif  // TARNWICK_LIB_ATTACHMENT_SCHEME_HANDLER_H_
