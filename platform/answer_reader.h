#pragma once

#include <string>

namespace imcalc {

class Console;

// Reads one answer typed behind the prompt at the cursor, until Enter. Keys that would make
// the entry invalid are refused as they are typed, so the answer is always valid.
void read_input_value(Console& console, float& target);
void read_input_value(Console& console, std::string& target);

}  // namespace imcalc
