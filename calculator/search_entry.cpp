#include "calculator/calculator.h"

namespace imcalc {
void show_input_header(Calculator&) {}
void ask_transmitter(Calculator&, int) {}
void ask_uplink(Calculator&) {}
void ask_bandwidth(Calculator&) {}
void ask_harmonic_order(Calculator&) {}
}  // namespace imcalc
