// Durations as the records write them: milliseconds as a JSON floating-point
// number that always shows a fraction or an exponent (0.0, 12.5), or null when
// the value is not finite.
#ifndef TARNWICK_CORE_MODEL_MILLISECONDS_H_
#define TARNWICK_CORE_MODEL_MILLISECONDS_H_

#include "support/json.h"

namespace tarnwick::core::model {

support::OrderedJson milliseconds_json(double milliseconds);

}  // namespace tarnwick::core::model

#endif  // TARNWICK_CORE_MODEL_MILLISECONDS_H_
