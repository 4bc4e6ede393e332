/*
 * Shows the eight entered values and loops on a menu. A number from 1 to 8 reopens that item's
 * prompt and then redraws the review. The value 0 goes on to the caller, and any other value beeps
 * and asks again.
 */
#include "calculator/calculator.h"
#include "calculator/input_items.h"
#include "calculator/line_printers.h"
#include "calculator/step_lines.h"
#include "platform/answer_reader.h"
#include "platform/console.h"
#include "platform/picture_format.h"

namespace imcalc {

namespace {

void draw_review(Calculator& calc) {
  Console& console = calc.console;
  console.clear_screen();
  print_fitted_line(console, input_data_title);
  console.screen_print_text("", true);
  for (int item = 1; item <= 8; ++item) {
    const InputItem& shown = input_item(item);
    // Moves to a fresh line first if the label would run past column 80.
    console.fit_print_item(shown.label);
    // No line end, so the formatted value follows the label on the same line.
    console.screen_print_text(shown.label, false);
    // A value that cannot be formatted prints nothing, not even the line end.
    console.screen_print_text(
        picture_format_single(console, shown.picture, input_item_value(calc.data, item)), true,
        step_line::review_value(item));
  }
  console.screen_print_text("", true);
}

void edit_item(Calculator& calc, int item) {
  // Items 1 to 5 go to the transmitter prompt with their own number; since only 1 to 8 reach here,
  // the final else is item 8.
  if (item <= 5) {
    ask_transmitter(calc, item);
  } else if (item == 6) {
    ask_uplink(calc);
  } else if (item == 7) {
    ask_bandwidth(calc);
  } else {
    ask_harmonic_order(calc);
  }
}

}  // namespace

void review_inputs(Calculator& calc) {
  Console& console = calc.console;
  for (;;) {
    draw_review(calc);
    console.screen_print_text(
        "*ENTER <1-8> FROM ABOVE TO EDIT INPUTS, OR PRESS <ENTER> TO CONTINUE  ", false);
    read_input_value(console, calc.menu_choice);

    // The number is compared, never the typed text: 2.0 chooses item 2.
    int chosen = 0;
    // Stops at the first match, with a check point after each comparison, so a choice of 3 passes
    // three check points.
    for (int item = 1; item <= 8 && chosen == 0; ++item) {
      if (calc.menu_choice == static_cast<float>(item)) chosen = item;
      console.check_point();
    }
    if (chosen != 0) {
      console.screen_print_text("", true);
      edit_item(calc, chosen);
      continue;
    }
    const bool go_on = calc.menu_choice == 0.0f;
    console.check_point();
    if (go_on) {
      console.screen_print_text("", true);
      return;
    }
    // Values such as 9, -1 or 2.5 reach this beep, and the review is then drawn again.
    console.beep();
  }
}

}  // namespace imcalc
