#include <array>
#include <string_view>

#include "calculator/calculator.h"
#include "platform/answer_reader.h"
#include "platform/console.h"
#include "platform/picture_format.h"

namespace imcalc {

namespace {

// The label and the picture's spaces together put every decimal point in column 43.
struct ReviewItem {
  std::string_view label;
  std::string_view picture;
};

constexpr std::array<ReviewItem, 8> review_items = {{
    {"1) TRANSMIT FREQUENCY #1 (MHz) =", "      ####.####"},
    {"2) TRANSMIT FREQUENCY #2 (MHz) =", "      ####.####"},
    {"3) TRANSMIT FREQUENCY #3 (MHz) =", "      ####.####"},
    {"4) TRANSMIT FREQUENCY #4 (MHz) =", "      ####.####"},
    {"5) TRANSMIT FREQUENCY #5 (MHz) =", "      ####.####"},
    {"6) UPLINK (RECEIVE) FREQUENCY (MHz) =", " ####.####"},
    {"7) SEARCH WINDOW BANDWIDTH (MHz) =", "    ####.####"},
    {"8) HARMONIC ORDER =", "                     ##."},
}};

float item_value(const SearchData& data, int item) {
  switch (item) {
    case 6:
      return data.uplink_mhz;
    case 7:
      return data.window_mhz;
    case 8:
      return data.harmonic_order;
    default:
      return data.transmitter_mhz[static_cast<std::size_t>(item - 1)];
  }
}

// The step number that an error box names for the value of an item.
unsigned value_line(int item) {
  return 1010 + 10 * static_cast<unsigned>(item);
}

void print_item(Console& console, std::string_view text) {
  console.fit_print_item(text);
  console.screen_print_text(text, true);
}

void draw_review(Calculator& calc) {
  Console& console = calc.console;
  console.clear_screen();
  print_item(console, "** INPUT DATA (U//FOUO)");
  console.screen_print_text("", true);
  for (int item = 1; item <= 8; ++item) {
    const ReviewItem& shown = review_items[static_cast<std::size_t>(item - 1)];
    console.fit_print_item(shown.label);
    console.screen_print_text(shown.label, false);
    // A value that cannot be formatted prints nothing, not even the line end.
    console.screen_print_text(
        picture_format_single(console, shown.picture, item_value(calc.data, item)), true,
        value_line(item));
  }
  console.screen_print_text("", true);
}

void edit_item(Calculator& calc, int item) {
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
    console.beep();
  }
}

}  // namespace imcalc
