#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/doorbell.h"

namespace imcalc {

class WaitRule;

// Time as the program sees it: real time in the windowed program, virtual time in tests.
class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start; never goes back.
  virtual std::int64_t now_ms() = 0;
  // Lets `ms` milliseconds pass on the calling thread.
  virtual void sleep_ms(int ms) = 0;

 protected:
  // Sleeps until `bell` rings after `seen` or, given a deadline, until now_ms() reaches it;
  // may return sooner. Only the wait rule (wait_until.h) calls it, having noted `seen` before
  // it looked for what it waits for.
  virtual void sleep_until_rung(const Doorbell& bell, std::uint64_t seen,
                                std::optional<std::int64_t> deadline_ms) = 0;

 private:
  friend class WaitRule;
};

// What the program thread tells the key source about its waiting. The window ignores it;
// the transcript driver presses its next scripted key there.
class KeyWaits {
 public:
  virtual ~KeyWaits() = default;
  // The program waits for a key: an answer polled an empty buffer, or the pause hold waits.
  virtual void key_wanted() {}
  // A key has just been taken from the buffer, before the program acts on it.
  virtual void key_taken() {}
};

// The beep's sound. Never fails where anyone could see it: with no device it is silent.
class Beeper {
 public:
  virtual ~Beeper() = default;
  // Starts the tone and returns at once; the caller holds the program itself.
  virtual void start_tone() = 0;
  // The tone's hold is over: the device may rest until the next tone.
  virtual void tone_over() {}
  // Closes the sound device at the end of the program, within close_limit_ms.
  virtual void close() {}
  virtual int close_limit_ms() const { return 0; }
};

enum class BoxKind { yes_no, ok };
enum class BoxButton { yes, no, ok };

// The system-modal boxes of the runtime's errors.
class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Shows the box and waits, on the program thread, until a button is pressed.
  virtual BoxButton show(BoxKind kind, std::string_view caption, std::string_view text) = 0;
};

inline constexpr int sheet_width_px = 640;
inline constexpr int sheet_height_px = 960;
inline constexpr int page_lines = 60;
inline constexpr int page_columns = 80;

// One printer sheet as it is handed over: its characters, from which its image is drawn
// (draw_sheet_image, printer_page.h) where one is needed.
struct Sheet {
  // page_lines lines of page_columns characters, a space where nothing was drawn.
  std::span<const std::string> lines;
};

// What became of a sheet sent to the printing system.
enum class PrintOutcome {
  taken,
  // The server took nothing for good: the sheet is tried again.
  no_server,
  timed_out,
  connection_lost,
  // Answers that settle it: the sheet is lost.
  no_destination,
  not_taken,
  no_pdf,
  out_of_memory,
  // The program ended first.
  out_of_time,
};

// Whether a sheet that met `outcome` may still be printed by trying again.
constexpr bool worth_retrying(PrintOutcome outcome) {
  return outcome == PrintOutcome::no_server || outcome == PrintOutcome::timed_out ||
         outcome == PrintOutcome::connection_lost;
}

// Why a sheet was not printed, for the line that says so; empty for a sheet taken.
constexpr std::string_view print_failure(PrintOutcome outcome) {
  switch (outcome) {
    case PrintOutcome::taken:
      return {};
    case PrintOutcome::no_server:
      return "no print server could be reached";
    case PrintOutcome::timed_out:
      return "the print server did not answer in time";
    case PrintOutcome::connection_lost:
      return "the connection to the print server broke";
    case PrintOutcome::no_destination:
      return "the print server has no default destination to print on";
    case PrintOutcome::not_taken:
      return "the print server did not take it";
    case PrintOutcome::no_pdf:
      return "its PDF could not be made";
    case PrintOutcome::out_of_memory:
      return "memory ran out";
    case PrintOutcome::out_of_time:
      return "the program ended before the print server took it";
  }
  return "it was lost";
}

// What became of a sheet, with the print server's own words where it gave any.
struct PrintResult {
  PrintResult(PrintOutcome outcome_ = PrintOutcome::taken, std::string words_ = {})
      : outcome(outcome_), words(std::move(words_)) {}
  PrintOutcome outcome;
  // Said in place of print_failure(outcome) where not empty: the server's answer, or which
  // destination was the trouble and who named it.
  std::string words;
  // The reason on the line that says the sheet was not printed.
  std::string reason() const { return words.empty() ? std::string(print_failure(outcome)) : words; }
};

// The print spooler behind the printer page.
class Spooler {
 public:
  virtual ~Spooler() = default;
  // Sends one sheet as one print job named `job_name` to the default printer of the moment,
  // or hands it to whatever does; whether the sheet was taken, and if not, why. After an
  // outcome worth retrying, the next call is the same sheet again (or none).
  virtual PrintResult send_sheet(const Sheet& sheet, std::string_view job_name) = 0;
  // Whether send_sheet would take a sheet now without waiting for room.
  virtual bool has_room() { return true; }
  // Any thread, at the end of the program: from now on, the sends give up once the print
  // server has taken no sheet for `ms` (from this call until it takes one, then from the last
  // one it took); a hand-off no longer waits for room.
  virtual void end_sends_within(int /*ms*/) {}
  // At the end of the program: returns once every sheet handed over has been sent or given
  // up, which the limit of end_sends_within bounds.
  virtual void finish() {}
  // Once the end has begun: when finish returns at the latest, as things stand (the time moves
  // on while the server takes sheets); none when nothing bounds it but end_sends_within's
  // limit from the moment it was called.
  virtual std::optional<std::int64_t> finished_by_ms() { return std::nullopt; }
};

// Ends the process. The windowed program exits; the transcript driver writes its end line.
class ProcessEnd {
 public:
  virtual ~ProcessEnd() = default;
  [[noreturn]] virtual void exit_now(int code) = 0;
};

}  // namespace imcalc
