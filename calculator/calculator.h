#pragma once

#include <string>

#include "calculator/search_data.h"

namespace imcalc {

class Console;

// The calculator's state for the whole run of the program, and its dialogue steps. Each step
// draws its own screen and reads its own answers; which step comes next is decided in the
// dialogue alone.
struct Calculator {
  explicit Calculator(Console& program_console) : console(program_console) {}

  Console& console;
  SearchData data{};
  // The answer of the text questions and pauses; each question reads a fresh one.
  std::string reply_text;
  // The numeric answer of the action menu and of the review.
  float menu_choice = 0;
};

// The program's body, from its first statement until it stops.
void run_calculator(Console& console);

// Opening screens.
void show_banner(Calculator& calc);
void show_introduction(Calculator& calc);

// Search data entry: the header and the eight prompts, each looping until its value passes.
void show_input_header(Calculator& calc);
void ask_transmitter(Calculator& calc, int k);  // k from 1 to 5
void ask_uplink(Calculator& calc);
void ask_bandwidth(Calculator& calc);
void ask_harmonic_order(Calculator& calc);

// The review screen; returns on the answer 0.
void review_inputs(Calculator& calc);

// The dialogue's own steps.
void enter_all_inputs(Calculator& calc);
void ask_output_device(Calculator& calc);
void action_menu(Calculator& calc);

// The two listings.
void list_on_monitor(Calculator& calc);
void print_report(Calculator& calc);
// The 16 lines at the top of every printed sheet.
void print_page_heading(Calculator& calc);

}  // namespace imcalc
