// The few pieces of JSON the command line writes: quoted strings and numbers, with a number
// that is not finite written as null.
#pragma once

#include <string>

namespace decolorize {

std::string JsonString(const std::string& text);
// The shortest form that reads back as the same double; null for NaN and infinities.
std::string JsonNumber(double value);

}  // namespace decolorize
