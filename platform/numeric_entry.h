#pragma once

#include <string_view>

namespace imcalc {

// The grammar of a numeric answer's field (the entry without its quotes): empty, a based
// integer (&H.., &O..) or a decimal number within the answer's limits.
bool numeric_entry_valid(std::string_view field);

// The single-precision value of a field that numeric_entry_valid accepts.
float numeric_entry_value(std::string_view field);

}  // namespace imcalc
