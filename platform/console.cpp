/*
 * Carries out the calculator's screen, printer, key and sound services on the program thread. Each
 * public step does its work only when no error is pending, then end_step shows any error box with
 * the step's line and the check point attends to stop and pause. Screen changes go to the shared
 * screen through publish, and holds sleep on the request doorbell so that a stop cuts them short;
 * a stop unwinds as ProgramStop to run_program.
 */
#include "platform/console.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/picture_format.h"
#include "platform/printer_page.h"
#include "platform/wait_until.h"

namespace imcalc {

namespace {

constexpr int beep_hold_ms = 250;
constexpr int bell_hold_ms = 250;

// Only error 5 has a text; any other number shows as "Unprintable error".
std::string_view error_message(int number) {
  switch (number) {
    case illegal_function_call:
      return "Illegal function call";
    default:
      return "Unprintable error";
  }
}

}  // namespace

Console::Console(ConsoleDevices devices) : devices_(devices) {
  publish();
}

void Console::publish() {
  devices_.screen.publish(screen_, screen_.take_changes(), cursor_shown_);
}

void Console::set_colour(int foreground, int background, unsigned line) {
  if (!error_pending()) {
    if (TextScreen::colours_valid(foreground, background)) {
      screen_.set_colour(foreground, background);
    } else {
      raise_error(illegal_function_call);
    }
  }
  end_step(line);
}

void Console::clear_screen(unsigned line) {
  if (!error_pending()) {
    screen_.clear();
    publish();
  }
  end_step(line);
}

void Console::locate_cursor(int row, int column, unsigned line) {
  if (!error_pending()) {
    if (TextScreen::position_valid(row, column)) {
      screen_.locate(row, column);
      publish();
    } else {
      raise_error(illegal_function_call);
    }
  }
  end_step(line);
}

void Console::screen_print_text(std::string_view text, bool end_line, unsigned line) {
  if (!error_pending()) echo(text, end_line);
  end_step(line);
}

void Console::echo(std::string_view text, bool end_line) {
  screen_.print(text, end_line);
  publish();
  // Each bell character in the text holds the program 250 ms, so two bells hold it 500 ms; once a
  // stop is asked for, each hold returns at once.
  const auto bells = std::count(text.begin(), text.end(), '\a');
  for (long i = 0; i < bells; ++i) hold_ms(bell_hold_ms);
}

void Console::fit_print_item(std::string_view text) {
  if (!error_pending()) {
    screen_.fit(text.size());
    publish();
  }
  // Ends with the check point only, so an error already pending stays until the next step that
  // carries a line.
  check_point();
}

void Console::advance_line() {
  if (!error_pending()) {
    screen_.advance_line();
    publish();
  }
  check_point();
}

void Console::beep() {
  devices_.beeper.start_tone();
  hold_ms(beep_hold_ms);
  devices_.beeper.tone_over();
  // A stop that cut the hold short is taken here.
  check_point();
}

void Console::hold_ms(int ms) {
  // A sleep until the hold's end that a stop cuts short, which is when a look every few
  // milliseconds would have found it.
  wait_until(devices_.clock, devices_.requests.doorbell(), devices_.clock.now_ms() + ms,
             [this] { return devices_.requests.stop_requested(); });
}

void Console::leave_program() {
  // The close request lets the background duties end the process; the stop then unwinds this
  // thread to run_program.
  devices_.requests.request_close();
  stop();
}

void Console::stop() {
  throw ProgramStop{};
}

void Console::printer_print_text(std::string_view text, bool end_line, unsigned line) {
  if (!error_pending()) {
    try {
      devices_.printer_page.print_text(text, end_line);
    } catch (const std::bad_alloc&) {
      critical_error(printer_page_image);
    }
  }
  end_step(line);
}

void Console::raise_error(int number) {
  // Only the first error is kept; another raised before its box is shown is dropped.
  if (!error_pending()) pending_error_ = number;
}

void Console::end_step(unsigned line) {
  if (error_pending()) {
    const int number = pending_error_;
    const std::string caption = "Unhandled Error #" + std::to_string(number);
    const std::string text = "Line: " + std::to_string(line) + " (in main module)\n" +
                             std::string(error_message(number)) + "\nContinue?";
    const BoxButton button = devices_.boxes.show(BoxKind::yes_no, caption, text);
    // Cleared before the answer is looked at, so after Yes the program goes on with no error
    // pending; any other answer closes and stops.
    pending_error_ = 0;
    if (button != BoxButton::yes) {
      devices_.requests.request_close();
      stop();
    }
  }
  check_point();
}

void Console::attend() {
  const Requests& requests = devices_.requests;
  const auto hold_over = [&] { return requests.stop_requested() || !requests.pause_requested(); };
  // The key that ends the hold, or a close, rings.
  wait_until(devices_.clock, requests.doorbell(), [&] {
    if (hold_over()) return true;
    // The key source is told a key is wanted, then the hold is tested again in case the key that
    // ends it came in between.
    devices_.keys.waits.key_wanted();
    return hold_over();
  });
  if (requests.stop_requested()) stop();
}

std::string Console::read_key() {
  std::optional<Key> key;
  // Instead of an empty look every 10 ms, the answer sleeps until a key or a stop rings; the
  // answer's own wait before each look already spaces the keys it takes.
  wait_until(devices_.clock, devices_.requests.doorbell(), [&] {
    key = devices_.keys.buffer.take();
    if (!key) {
      // A key pushed while the source was being told is found by this second take.
      devices_.keys.waits.key_wanted();
      key = devices_.keys.buffer.take();
    }
    return key || devices_.requests.stop_requested();
  });
  // Only a stop leaves no key, and the caller then gets an empty string.
  if (!key) return {};
  devices_.keys.waits.key_taken();
  return key->bytes();
}

std::unique_ptr<TextScreen> Console::copy_screen(int ordinal) {
  try {
    auto copy = std::make_unique<TextScreen>();
    copy->set_cells(screen_.cells());
    copy->set_colour(screen_.foreground(), screen_.background());
    copy->set_cursor(screen_.cursor());
    return copy;
  } catch (const std::bad_alloc&) {
    // Ordinal 1 reports 16, any other ordinal 17.
    critical_error(ordinal == 1 ? first_screen_copy : second_screen_copy);
  }
}

void Console::restore_screen(const TextScreen& copy) {
  screen_.set_cells(copy.cells());
  screen_.set_cursor(copy.cursor());
  // The change record is dropped, since publish_whole sends the whole screen.
  screen_.take_changes();
  devices_.screen.publish_whole(screen_, cursor_shown_);
}

void Console::show_cursor(bool shown) {
  cursor_shown_ = shown;
  publish();
}

void Console::wait_ms(int ms) {
  devices_.clock.sleep_ms(ms);
}

void Console::critical_error(int number) {
  devices_.boxes.show(BoxKind::ok, "Critical Error #" + std::to_string(number), "Out of memory");
  // The exit code is 0 even after this failure.
  devices_.process_end.exit_now(0);
  std::abort();  // exit_now never returns
}

std::string picture_format_single(Console& console, std::string_view picture, float value) {
  std::optional<std::string> text = format_picture(picture, value);
  // A value format_picture cannot render raises error 5, reported by the end of the step that
  // follows.
  if (!text) {
    console.raise_error(illegal_function_call);
    return {};
  }
  return std::move(*text);
}

}  // namespace imcalc
