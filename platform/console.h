#pragma once

#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "platform/answer_console.h"
#include "platform/backends.h"
#include "platform/key_buffer.h"
#include "platform/requests.h"
#include "platform/shared_screen.h"
#include "platform/text_screen.h"

namespace imcalc {

class PrinterPage;

// Thrown on the program thread when it stops for good; caught at the thread's top only.
struct ProgramStop {};

// The runtime error numbers the calculator can meet.
inline constexpr int illegal_function_call = 5;

// The numbers of the critical box, telling which allocation failed.
inline constexpr int any_allocation = 1;
inline constexpr int first_screen_copy = 16;
inline constexpr int second_screen_copy = 17;
inline constexpr int printer_page_image = 18;

// Where the program's keys come from: the buffer they wait in, and the key source, which is
// told when the program waits for one.
struct ConsoleKeys {
  KeyBuffer& buffer;
  KeyWaits& waits;
};

// What the console is wired to. Everything here outlives the console.
struct ConsoleDevices {
  Requests& requests;
  Clock& clock;
  ConsoleKeys keys;
  SharedScreen& screen;
  // Shared with the background thread, which checks and sends it.
  PrinterPage& printer_page;
  Beeper& beeper;
  // The error boxes; the process end follows the critical one.
  MessageBoxes& boxes;
  ProcessEnd& process_end;
};

// The text-mode services the calculator runs on, called on the program thread only.
//
// Every operation is a step: after it, a runtime error that it raised is reported in its box,
// and then the check point tests the stop and pause requests. While an error waits for its box,
// the screen and printer operations do nothing. `line` names the step in the error box.
class Console final : private AnswerConsole {
 public:
  explicit Console(ConsoleDevices devices);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void set_colour(int foreground, int background, unsigned line = 0);
  void clear_screen(unsigned line = 0);
  void locate_cursor(int row, int column, unsigned line = 0);
  void screen_print_text(std::string_view text, bool end_line, unsigned line = 0);
  // Ends the line first when the fixed text would run past column 80 from a later column.
  void fit_print_item(std::string_view text);
  void advance_line();
  void beep();
  [[noreturn]] void leave_program();
  void printer_print_text(std::string_view text, bool end_line, unsigned line = 0);

  // Raised by an operation; reported after the step in which it arose.
  void raise_error(int number);
  bool error_pending() const override { return pending_error_ != 0; }

  // Between any two steps: one flag test, then the stop or the pause hold if asked for.
  void check_point() override {
    if (devices_.requests.stop_or_pause_requested()) [[unlikely]]
      attend();
  }

  // The screen as the program has drawn it, and whether the cursor shows on it.
  const TextScreen& screen() const override { return screen_; }
  bool cursor_shown() const override { return cursor_shown_; }

  // For the answer reader only.
  AnswerConsole& answer_console() { return *this; }

  // Runs the calculator's body on the calling thread; returns once the program has stopped.
  template <class Body>
  void run_program(Body&& body) {
    try {
      body();
    } catch (const ProgramStop&) {
    } catch (const std::bad_alloc&) {
      critical_error(any_allocation);
    }
  }

  // Ends the process after an allocation failed: the critical box, then exit code 0.
  [[noreturn]] void critical_error(int number);

 private:
  // AnswerConsole
  std::string read_key() override;
  std::unique_ptr<TextScreen> copy_screen(int ordinal) override;
  void restore_screen(const TextScreen& copy) override;
  void echo(std::string_view text, bool end_line) override;
  void show_cursor(bool shown) override;
  void wait_ms(int ms) override;
  bool stop_requested() const override { return devices_.requests.stop_requested(); }
  [[noreturn]] void stop() override;

  void end_step(unsigned line);
  // Holds the program for `ms`, or until a stop is asked for.
  void hold_ms(int ms);
  // The stop, or the pause hold until the key that ends it.
  void attend();
  void publish();

  ConsoleDevices devices_;
  TextScreen screen_;
  bool cursor_shown_ = false;
  int pending_error_ = 0;
};

// A value through a numeric picture (format_picture); a value that is not finite raises
// error 5 and gives no text at all.
std::string picture_format_single(Console& console, std::string_view picture, float value);

}  // namespace imcalc
