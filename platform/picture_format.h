#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace imcalc {

// Formats a single-precision value through a numeric picture such as "  ####.#### ":
// rounded half away from zero on its exact decimal value, widened with "%" when too wide.
// No text for a value that is not finite.
std::optional<std::string> format_picture(std::string_view picture, float value);

}  // namespace imcalc
