// Fuzz target: edit requests and new-ticket records read from any JSON text.
//
// Reading must never throw, must refuse only with one of the reader's texts,
// and an object that reads may hold none but the edit's own keys. The texts
// of an edit that reads go through the marker checks as the edit model would.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "core/ticket/edit_request.h"

namespace {

using tarnwick::core::ticket::check_edit_texts;
using tarnwick::core::ticket::read_new_checklist_item;
using tarnwick::core::ticket::read_ticket_edit;
using tarnwick::core::ticket::read_ticket_properties;

bool is_reader_text(const std::string& message) {
  static constexpr std::string_view kPrefixes[] = {
      "missing field `", "unknown field `", "unknown variant `", "invalid type: ",
      "invalid value: ", "invalid length ", "duplicate field `",
  };
  for (std::string_view prefix : kPrefixes) {
    if (message.starts_with(prefix)) return true;
  }
  return false;
}

template <typename T>
void expect_reader_text(const tarnwick::support::JsonRead<T>& read) {
  if (!read.ok() && !is_reader_text(read.error().message())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto value = tarnwick::support::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value) return 0;
  static const std::set<std::string> kKeys = {
      "title",
      "status",
      "priority",
      "labels",
      "rank",
      "type",
      "due",
      "start",
      "estimate",
      "archived",
      "description",
      "checklist",
      "moveChecklistItem",
      "editChecklistItem",
      "removeChecklistItem",
      "restoreChecklistItem",
      "addChecklistItems",
      "comment",
      "editComment",
      "removeComment",
      "restoreComment",
      "removeAttachment",
      "restoreAttachment",
      "addReference",
      "removeReference",
      "restoreReference",
  };
  try {
    auto edit = read_ticket_edit(*value);
    expect_reader_text(edit);
    if (edit.ok()) {
      if (value->is_object()) {
        for (const auto& member : value->items()) {
          if (!kKeys.contains(member.key())) std::abort();
        }
      }
      if (edit->attachment_registration) std::abort();
      (void)check_edit_texts(*edit);
    }
    expect_reader_text(read_ticket_properties(*value));
    expect_reader_text(read_new_checklist_item(*value));
  } catch (...) {
    std::abort();
  }
  return 0;
}
