/*
 * Turns the body of one IPC call into typed arguments. read_arguments parses the body once, finds
 * the value for each key the command names, and passes it to read_value, which picks a reader by
 * kind. A reader gives back an ArgValue or a bare reason; the key and the command's name are put
 * around the reason in read_arguments alone. Some readers empty the value they read, so the parsed
 * body must not be used for that key again.
 */
#include "lib/arguments.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick::lib {
namespace {

using support::Json;
using support::JsonRead;
using support::JsonReadError;

// A page passes a channel as an object holding its number, such as {"__channel":3}.
constexpr std::string_view kChannelKey = "__channel";

// A finished text reads: invalid args `probe` for command `report_visible_ui`: missing field
// `rowCount`.
std::string framed(std::string_view key, std::string_view command, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return text;
}

// The body as JSON, or the parser's reason.
std::variant<Json, std::string> parse_body(const std::string& body) {
  // Empty text is not valid JSON and would be refused by the parser. As an empty object it lets
  // optional texts be absent and has required keys reported as missing.
  if (body.empty()) return Json::object();
  try {
    return Json::parse(body);
  } catch (const Json::exception& error) {
    // "[json.exception.parse_error.101] parse error at ...": the part after
    // the library's tag says what is wrong.
    std::string_view what = error.what();
    // A message without the tag is kept whole.
    if (const size_t tag_end = what.find("] "); what.starts_with("[json.") && tag_end != std::string_view::npos) {
      what.remove_prefix(tag_end + 2);
    }
    // The view points into the exception, which ends with this handler, so the reason is copied
    // out.
    return std::string(what);
  }
}

// Finds the live channel for a number the page sent. Keys other than the channel's are skipped,
// and an array is not accepted in place of the object.
JsonRead<std::shared_ptr<shell::Channel>> read_channel(const Json& value, shell::WebView* view) {
  // read_record fills this through the field bound to it, so it holds the page's number only once
  // the read has succeeded.
  uint64_t id = 0;
  const std::array fields = {
      support::bind_field(kChannelKey, support::Presence::kRequired, id, support::read_u64),
  };
  JsonRead<void> read =
      support::read_record(value, {"Channel", support::UnknownKeys::kSkip, /*accepts_array=*/false}, fields);
  if (!read.ok()) return std::move(read).error();
  // A call without a view is refused just like a number the view does not know.
  std::shared_ptr<shell::Channel> channel = view != nullptr ? view->channel(id) : nullptr;
  if (channel == nullptr) {
    return JsonReadError::invalid_value("channel `" + std::to_string(id) + "`", "a channel of the calling view");
  }
  return channel;
}

// The shared readers return different types; this gives them the one type read_value needs and
// passes an error on unchanged.
template <typename T>
JsonRead<ArgValue> as_arg(JsonRead<T> read) {
  if (!read.ok()) return std::move(read).error();
  return ArgValue(std::move(read).value());
}

// The readers below take the values out of the parsed body instead of
// copying them: the body is parsed for this call alone, each key is read
// once, and a long text or a large document would otherwise be copied whole
// (a document of 10 MB cost as much again as its parse). What they refuse
// they refuse through the shared readers, so the texts are theirs.
JsonRead<ArgValue> take_document(Json& value) {
  if (!value.is_object()) return JsonReadError::invalid_type(value, "a map");
  return ArgValue(std::move(value));
}

JsonRead<ArgValue> take_text(Json& value) {
  // The shared reader is called here for its error text, since the value is already known not to
  // be a string.
  if (!value.is_string()) return as_arg(support::read_string(value));
  return ArgValue(std::move(value.get_ref<std::string&>()));
}

// Null gives the same empty value that read_arguments adds for an absent key, so a command cannot
// tell the two apart.
JsonRead<ArgValue> take_optional_text(Json& value) {
  if (value.is_null()) return ArgValue();
  return take_text(value);
}

JsonRead<ArgValue> take_texts(Json& value) {
  // Every element is checked before one is moved, so on a refusal the shared reader still sees the
  // list untouched. An empty array passes and gives an empty list.
  const bool all_texts = value.is_array() && std::all_of(value.begin(), value.end(),
                                                         [](const Json& element) { return element.is_string(); });
  if (!all_texts) return as_arg(support::read_sequence(value, support::read_string));
  std::vector<std::string> texts;
  texts.reserve(value.size());
  for (Json& element : value) texts.push_back(std::move(element.get_ref<std::string&>()));
  return ArgValue(std::move(texts));
}

// The view matters to channels alone; the other kinds ignore it.
JsonRead<ArgValue> read_value(ArgKind kind, Json& value, shell::WebView* view) {
  switch (kind) {
    case ArgKind::kText:
      return take_text(value);
    case ArgKind::kOptionalText:
      return take_optional_text(value);
    case ArgKind::kBool:
      return as_arg(support::read_bool(value));
    case ArgKind::kU32:
      return as_arg(support::read_u32(value));
    case ArgKind::kU16:
      return as_arg(support::read_u16(value));
    case ArgKind::kNumber:
      return as_arg(support::read_f64(value));
    case ArgKind::kTextList:
      return take_texts(value);
    case ArgKind::kRebuildReason:
      return as_arg(core::model::read_rebuild_reason(value));
    case ArgKind::kCreateProject:
      return as_arg(read_create_project_request(value));
    case ArgKind::kCreateTicket:
      return as_arg(core::model::read_create_ticket_request(value));
    case ArgKind::kEditTicket:
      return as_arg(core::model::read_edit_ticket_request(value));
    case ArgKind::kVisibleUiProbe:
      return as_arg(core::model::read_visible_ui_probe(value));
    case ArgKind::kDocument:
      return take_document(value);
    case ArgKind::kChannel:
      return as_arg(read_channel(value, view));
    case ArgKind::kZoomIntent:
      return as_arg(zoom::read_zoom_intent(value));
  }
  // Reached only by a value outside the listed kinds. As the switch has no default label, a
  // compiler can warn when a new kind is not handled.
  return JsonReadError(std::string("unknown argument kind"));
}

}  // namespace

JsonRead<CreateProjectRequest> read_create_project_request(const Json& value) {
  CreateProjectRequest request;
  // The order of these fields is also the order of the strings in the array form, so moving one
  // changes what such an array means.
  const std::array fields = {
      support::bind_field("rootPath", support::Presence::kRequired, request.root_path, support::read_string),
      support::bind_field("name", support::Presence::kRequired, request.name, support::read_string),
      support::bind_field("key", support::Presence::kRequired, request.key, support::read_string),
      support::bind_field("theme", support::Presence::kRequired, request.theme, support::read_string),
  };
  JsonRead<void> read = support::read_record(value, {"CreateProjectRequest", support::UnknownKeys::kRefuse}, fields);
  if (!read.ok()) return std::move(read).error();
  return request;
}

std::variant<Arguments, ArgumentRefusal> read_arguments(const Command& command, const shell::Request& request) {
  Arguments args;
  // Returning before the parse means that even malformed text cannot stop a command that takes no
  // arguments.
  if (command.args.empty()) return args;
  // Stays empty for raw bytes, which keeps them apart from an empty JSON object.
  std::optional<Json> body;
  if (!request.raw_bytes) {
    auto parsed = parse_body(request.body);
    // The string alternative is always the parser's reason; a body that is itself a JSON string
    // arrives as Json.
    if (std::string* reason = std::get_if<std::string>(&parsed)) {
      std::string text = "invalid args for command `";
      text.append(command.name).append("`: the body is not JSON: ").append(*reason);
      return ArgumentRefusal{std::move(text)};
    }
    body = std::move(std::get<Json>(parsed));
  }
  for (const ArgSpec& spec : command.args) {
    // Raw bytes are refused at the first key, even an optional text, so that the message can name
    // that key.
    if (!body.has_value()) {
      std::string reason = "command ";
      reason.append(command.name).append(" expected a value for key ").append(spec.key);
      reason.append(" but the IPC call used a bytes payload");
      return ArgumentRefusal{framed(spec.key, command.name, reason)};
    }
    Json* value = nullptr;
    // For a body such as [1] the lookup is skipped and the value stays null, so each key counts as
    // absent.
    if (body->is_object()) {
      if (auto found = body->find(spec.key); found != body->end()) value = &*found;
    }
    if (value == nullptr) {
      // Optional text is the one kind that may be absent; it is still added, so the command finds
      // the key with an empty value.
      if (spec.kind == ArgKind::kOptionalText) {
        args.add(spec.key, ArgValue());
        continue;
      }
      std::string reason = "command ";
      reason.append(command.name).append(" missing required key ").append(spec.key);
      return ArgumentRefusal{framed(spec.key, command.name, reason)};
    }
    JsonRead<ArgValue> read = read_value(spec.kind, *value, request.view.get());
    if (!read.ok()) return ArgumentRefusal{framed(spec.key, command.name, read.error().message())};
    args.add(spec.key, std::move(read).value());
  }
  return args;
}

}  // namespace tarnwick::lib
