// Numbers as the project file and its messages show them: the shortest
// decimal text that reads back as the same number, never with an exponent and
// without a fractional part when the number is whole (14, 8, 7.5).
#ifndef TARNWICK_CORE_PROJECT_NUMBER_TEXT_H_
#define TARNWICK_CORE_PROJECT_NUMBER_TEXT_H_

#include <string>

namespace tarnwick::core::project {

// Non-finite numbers read "NaN", "inf" and "-inf".
std::string number_text(double value);

}  // namespace tarnwick::core::project

#endif  // TARNWICK_CORE_PROJECT_NUMBER_TEXT_H_
