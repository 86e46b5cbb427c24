#include "core/model/milliseconds.h"

#include <cmath>

namespace tarnwick::core::model {

// The JSON writer spells a floating-point value in its shortest exact form
// and adds ".0" to a whole number, so the reader on the other side always
// sees a float, never an integer.
support::OrderedJson milliseconds_json(double milliseconds) {
  if (!std::isfinite(milliseconds)) return nullptr;
  return support::OrderedJson(milliseconds);
}

}  // namespace tarnwick::core::model
