/*
 * Shows the two opening screens: a boxed banner with its marking that waits for Enter, then an
 * introduction that waits again and lets the user end the program by typing X. Both print through
 * print_fitted_line, so a line that would run past column 80 starts on a fresh line. Both read the
 * typed answer through read_input_value. The banner stores its answer in the calculator's shared
 * reply_text, while the introduction keeps its answer in a local string.
 */
#include <array>
#include <string>
#include <string_view>

#include "calculator/calculator.h"
#include "calculator/line_printers.h"
#include "platform/answer_reader.h"
#include "platform/console.h"

namespace imcalc {

namespace {

// Each box line stands after 21 spaces, so the box fills columns 22 to 61.
constexpr std::array<std::string_view, 16> banner_box = {
    "                     * * * * * * * TOLVERANSKEDO  * * * * * *",
    "                     *           Beta Version 0.00          *",
    "                     *                                      *",
    "                     *     REPEATER SITE INTERMODULATION    *",
    "                     *       ANALYSIS PROGRAM For The       *",
    "                     *           VELDRONKASTERMOY           *",
    "                     *                                      *",
    "                     *     Project Authorizing Officer:     *",
    "                     *     Lt. Col. Quarvel B. Tindrosk     *",
    "                     *    ZOLT Director of Communications   *",
    "                     *                                      *",
    "                     *     Software Development Officer:    *",
    "                     *       2d. Lt. Ovrin K. Delmasto      *",
    "                     *    KQ-517 A/Communications Officer   *",
    "                     *                                      *",
    "                     * * * Original Writing:  Oct. 2019 * * *",
};

// An empty string stands for an empty line.
constexpr std::array<std::string_view, 15> introduction_text = {
    "*** REPEATER SITE INTERMODULATION ANALYSIS PROGRAM ***",
    "",
    "This program computes intermodulation (IM) frequencies at a repeater site caused",
    "by co-located site transmitters.  The purpose of this program is to help",
    "determine whether these IM products will fall on or near a repeater uplink",
    "(receive) channel frequency.  This program also computes any site transmitter",
    "direct harmonics that may fall on the uplink channel frequency.",
    "",
    "The user is prompted to enter up to 5 transmitter frequencies, the harmonic",
    "order of the search (up to 99), the uplink channel frequency, and the bandwidth",
    "of the search window around that frequency.  The program then computes and lists",
    "the IM-generated frequencies within that search window, along with the cor-",
    "responding harmonic order.  The program can also provide a hard-copy printed",
    "report.",
    "",
};

}  // namespace

void show_banner(Calculator& calc) {
  Console& console = calc.console;
  // Two empty lines push the sixteen box lines down from the top of the screen.
  console.screen_print_text("", true);
  console.screen_print_text("", true);
  for (std::string_view line : banner_box) print_fitted_line(console, line);
  console.screen_print_text("", true);
  print_fitted_line(console, "                       UNCLASSIFIED//FOR OFFICIAL USE ONLY");
  print_fitted_line(console, "                                    (U//FOUO)");
  // Puts the prompt at row 25, column 1, instead of straight after the marking lines.
  console.locate_cursor(25, 1);
  // No line end, so the typed answer follows the prompt on the same line.
  console.screen_print_text("                           *PRESS <ENTER> TO CONTINUE* ", false);
  // Any answer continues; it lands in reply_text and is not examined here.
  read_input_value(console, calc.reply_text);
}

void show_introduction(Calculator& calc) {
  Console& console = calc.console;
  console.clear_screen();
  for (std::string_view line : introduction_text) print_fitted_line(console, line);
  console.screen_print_text("*PRESS <ENTER> TO CONTINUE, OR ENTER <X> TO EXIT  ", false);
  // A local string, so this answer leaves calc.reply_text as the banner left it.
  std::string intro_reply;
  read_input_value(console, intro_reply);

  // Only a lone X or x exits: " X", "XX" or "exit" all continue. Each comparison is followed by a
  // check point, as in the other screens.
  const bool upper_x = intro_reply == "X";
  console.check_point();
  const bool lower_x = intro_reply == "x";
  console.check_point();
  if (upper_x || lower_x) {
    // The colours are set before the clear, so the cleared screen and the closing message both use
    // them.
    console.set_colour(7, 0);
    console.clear_screen();
    print_fitted_line(console, "**KOSPAVEL TERMINATED**");
    console.leave_program();
  }
  // Clears the introduction away before the caller's next screen is drawn.
  console.clear_screen();
}

}  // namespace imcalc
