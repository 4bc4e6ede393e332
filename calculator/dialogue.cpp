/*
 * Drives the calculator's dialogue: a fresh Calculator on the program's console, the opening
 * screens, the full data entry, then the action menu without end. The output question and the menu
 * each loop until they get an answer they know, and beep at any other. Every branch but leaving
 * returns to the outer loop, which draws the menu again. A check point falls between each answer
 * test and the next.
 */
#include <string_view>

#include "calculator/calculator.h"
#include "calculator/line_printers.h"
#include "platform/answer_reader.h"
#include "platform/console.h"

namespace imcalc {

namespace {

// Only a one-character answer in either case counts: "m" and "M" match, while "MP" or an empty
// answer do not.
bool is_letter(std::string_view answer, char upper, char lower) {
  return answer.size() == 1 && (answer[0] == upper || answer[0] == lower);
}

}  // namespace

void run_calculator(Console& console) {
  Calculator calc{console};
  console.set_colour(15, 1);
  console.clear_screen();
  show_banner(calc);
  show_introduction(calc);
  enter_all_inputs(calc);
  // Every choice of the menu but leaving comes back to it.
  for (;;) action_menu(calc);
}

void enter_all_inputs(Calculator& calc) {
  show_input_header(calc);
  for (int k = 1; k <= 5; ++k) ask_transmitter(calc, k);
  ask_uplink(calc);
  ask_bandwidth(calc);
  ask_harmonic_order(calc);
  review_inputs(calc);
  ask_output_device(calc);
}

void ask_output_device(Calculator& calc) {
  Console& console = calc.console;
  for (;;) {
    console.screen_print_text("*LIST RESULTS ON MONITOR OR PRINTER? <M/P>  ", false);
    read_input_value(console, calc.reply_text);
    if (is_letter(calc.reply_text, 'M', 'm')) {
      list_on_monitor(calc);
      // After a screen listing, a blank line and the Enter prompt hold the listing on screen until
      // the user answers.
      console.screen_print_text("", true);
      console.screen_print_text("*PRESS <ENTER> TO CONTINUE  ", false);
      read_input_value(console, calc.reply_text);
      return;
    }
    console.check_point();
    if (is_letter(calc.reply_text, 'P', 'p')) {
      print_report(calc);
      return;
    }
    console.check_point();
    console.beep();
  }
}

void action_menu(Calculator& calc) {
  Console& console = calc.console;
  for (;;) {
    console.clear_screen();
    print_fitted_line(console, "** ACTION MENU");
    console.screen_print_text("", true);
    print_fitted_line(console, "1) CHANGE INPUT DATA");
    print_fitted_line(console, "2) OBTAIN A PRINTED REPORT");
    print_fitted_line(console, "3) DO ANOTHER RUN");
    print_fitted_line(console, "4) EXIT TO WINDOWS");
    console.screen_print_text("", true);
    console.screen_print_text("*ENTER <1-4> FROM ABOVE  ", false);
    read_input_value(console, calc.menu_choice);

    // The choice is a float compared exactly, so an answer such as 2.5 or 0 matches no item and
    // ends at the beep.
    const float choice = calc.menu_choice;
    if (choice == 1) {
      review_inputs(calc);
      ask_output_device(calc);
      return;
    }
    console.check_point();
    if (choice == 2) {
      console.clear_screen();
      ask_output_device(calc);
      return;
    }
    console.check_point();
    if (choice == 3) {
      console.clear_screen();
      enter_all_inputs(calc);
      return;
    }
    console.check_point();
    if (choice == 4) console.leave_program();
    console.check_point();
    console.beep();
  }
}

}  // namespace imcalc
