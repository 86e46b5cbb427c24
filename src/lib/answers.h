// Turning the results of workspace operations into command answers.
#ifndef TARNWICK_LIB_ANSWERS_H_
#define TARNWICK_LIB_ANSWERS_H_

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/error/result.h"
#include "lib/command.h"
#include "support/json.h"

namespace tarnwick::lib {

// The record's JSON, or the error.
template <typename T>
CommandResult record_answer(Result<T> result) {
  if (!result.ok()) return std::move(result).error();
  return support::OrderedJson(to_json(result.value()));
}

// The record's compact JSON text, written straight (see JsonText), or the
// error.
template <typename T>
CommandResult text_answer(Result<T> result) {
  if (!result.ok()) return std::move(result).error();
  return JsonText{to_json_text(result.value())};
}

// A list of records as a JSON array.
template <typename T>
support::OrderedJson list_json(const std::vector<T>& records) {
  support::OrderedJson out = support::OrderedJson::array();
  for (const T& record : records) out.push_back(to_json(record));
  return out;
}

// The compact JSON text of a body's answer, as the call is answered with it.
inline std::string answer_text(CommandValue value) {
  if (JsonText* text = std::get_if<JsonText>(&value)) return std::move(text->text);
  return support::dump_json(std::get<support::OrderedJson>(value));
}

// Null, or the error.
inline CommandResult null_answer(Status status) {
  if (!status.ok()) return std::move(status).error();
  return support::OrderedJson(nullptr);
}

}  // namespace tarnwick::lib

#endif  // TARNWICK_LIB_ANSWERS_H_
