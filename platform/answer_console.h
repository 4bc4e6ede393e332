#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/text_screen.h"

namespace imcalc {

// The console as the answer reader sees it: the keys, the echo, the cursor and whole-screen
// copies, none of which is a step of its own. The console hands it out to the answer reader
// only, so that the calculator sees the console's operations alone.
class AnswerConsole {
 public:
  // True while an error raised by an earlier operation waits for its box.
  virtual bool error_pending() const = 0;
  // The check point between two steps.
  virtual void check_point() = 0;
  // The oldest key as 1 or 2 bytes. With the buffer empty it first waits until a key comes
  // or a stop is asked for; none (0 bytes) at a stop.
  virtual std::string read_key() = 0;
  virtual const TextScreen& screen() const = 0;
  // A copy of all 25 rows, in the colours in force; `ordinal` 1 or 2 names the copy in the
  // critical box if it cannot be made.
  virtual std::unique_ptr<TextScreen> copy_screen(int ordinal) = 0;
  // Shows the copy's cells in one step and gives the cursor the copy's cursor state.
  virtual void restore_screen(const TextScreen& copy) = 0;
  // Prints at the cursor, then ends the line if `end_line`; an answer's echo is no step.
  virtual void echo(std::string_view text, bool end_line) = 0;
  virtual bool cursor_shown() const = 0;
  virtual void show_cursor(bool shown) = 0;
  // Lets `ms` milliseconds pass on the program thread.
  virtual void wait_ms(int ms) = 0;
  virtual bool stop_requested() const = 0;
  // Stops the program thread: unwinds to the top of `Console::run_program`.
  [[noreturn]] virtual void stop() = 0;

 protected:
  ~AnswerConsole() = default;
};

}  // namespace imcalc
