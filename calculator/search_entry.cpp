#include <cassert>
#include <cmath>
#include <string_view>

#include "calculator/calculator.h"
#include "calculator/line_printers.h"
#include "calculator/search_data.h"
#include "platform/answer_reader.h"
#include "platform/console.h"

namespace imcalc {

namespace {

// Asks until `rejected` passes the value. The answer goes straight into the field, so the
// field holds the typed value while the checks run, also one that they then reject.
template <class Rejected>
void ask_value(Calculator& calc, std::string_view prompt, float& field, Rejected rejected) {
  Console& console = calc.console;
  for (;;) {
    console.screen_print_text(prompt, false);
    read_input_value(console, field);
    if (!rejected(field)) return;
    console.beep();
  }
}

// One comparison of a check, followed by its check point.
bool with_check_point(Console& console, bool outcome) {
  console.check_point();
  return outcome;
}

bool not_above_zero(Console& console, float value) {
  return with_check_point(console, 0.0f >= value);
}

}  // namespace

void show_input_header(Calculator& calc) {
  Console& console = calc.console;
  constexpr std::string_view header =
      "*INPUT UP TO 5 TRANSMITTER FREQUENCIES (ENTER 0 FOR UNUSED FREQUENCY)";
  print_fitted_line(console, header);
  console.screen_print_text("", true);
}

void ask_transmitter(Calculator& calc, int k) {
  assert(k >= 1 && k <= 5);
  static constexpr std::string_view prompts[] = {
      "*ENTER FREQUENCY #1 (MHz)  ", "*ENTER FREQUENCY #2 (MHz)  ", "*ENTER FREQUENCY #3 (MHz)  ",
      "*ENTER FREQUENCY #4 (MHz)  ", "*ENTER FREQUENCY #5 (MHz)  "};
  Console& console = calc.console;
  auto& transmitters = calc.data.transmitter_mhz;
  const auto index = static_cast<std::size_t>(k - 1);

  ask_value(calc, prompts[index], transmitters[index], [&](float value) {
    if (k == 1) return not_above_zero(console, value);
    if (with_check_point(console, value < 0.0f)) return true;
    // Transmitter 2 needs no test for 0: transmitter 1 is above 0 whenever it is asked.
    if (k > 2 && with_check_point(console, value == 0.0f)) return false;
    // Only the lower-numbered transmitters, from the nearest one down.
    for (std::size_t lower = index; lower-- > 0;) {
      if (with_check_point(console, value == transmitters[lower])) return true;
    }
    return false;
  });
}

void ask_uplink(Calculator& calc) {
  Console& console = calc.console;
  ask_value(calc, "*ENTER UPLINK (RECEIVE) CHANNEL FREQUENCY (MHz) TO BE ANALYZED  ",
            calc.data.uplink_mhz, [&](float value) { return not_above_zero(console, value); });
  update_window_edges(calc.data);
  console.check_point();
}

void ask_bandwidth(Calculator& calc) {
  Console& console = calc.console;
  ask_value(calc, "*ENTER SEARCH WINDOW BANDWIDTH (MHz)  ", calc.data.window_mhz,
            [&](float value) { return not_above_zero(console, value); });
  update_window_edges(calc.data);
  console.check_point();
}

void ask_harmonic_order(Calculator& calc) {
  Console& console = calc.console;
  ask_value(calc, "*ENTER HARMONIC ORDER OF IM SEARCH (INTEGER; 99 MAX.)  ",
            calc.data.harmonic_order, [&](float value) {
              if (with_check_point(console, value > 99.0f || 0.0f >= value)) return true;
              return with_check_point(console, value != std::floor(value));
            });
  console.screen_print_text("", true);
}

}  // namespace imcalc
