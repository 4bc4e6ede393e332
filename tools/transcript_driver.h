#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/key_input.h"
#include "platform/printer_page.h"
#include "platform/virtual_clock.h"
#include "tools/key_script.h"

namespace imcalc {

// Runs the calculator against a key script on virtual time, writing the transcript: the
// screens, beeps, boxes and printed sheets, in the order they happen.
class TranscriptDriver : KeyWaits, Beeper, MessageBoxes, ProcessEnd, Spooler {
 public:
  TranscriptDriver(std::string_view script, std::ostream& out,
                   std::optional<std::filesystem::path> sheets_dir);

  // Returns the exit status: 0 when the program ended or waits for a key the script lacks;
  // throws ScriptError for a bad script.
  int run();

 private:
  struct Done {};

  // KeyWaits: the program waits for a key, or has taken one.
  void key_wanted() override;
  void key_taken() override;
  // Beeper: write the beep.
  void start_tone() override;
  // MessageBoxes: write the box, then take its button from the script.
  BoxButton show(BoxKind kind, std::string_view caption, std::string_view text) override;
  // ProcessEnd: the critical end.
  [[noreturn]] void exit_now(int code) override;
  // Spooler: write each sheet as it is sent.
  PrintResult send_sheet(const Sheet& sheet, std::string_view job_name) override;

  // Presses a key or key combination; true when it entered the key buffer.
  bool press_one(const ScriptItem& item);
  void press(const ScriptItem& item);
  void press_ahead_block();
  void follow_with_ahead(bool entered_buffer);
  [[noreturn]] void fail(const ScriptItem& item, const std::string& what);
  [[noreturn]] void script_used_up();
  void write_screen();
  void end(int code);

  std::string_view script_;
  std::ostream& out_;
  std::optional<std::filesystem::path> sheets_dir_;
  std::vector<ScriptItem> items_;
  std::size_t next_ = 0;
  int sheets_sent_ = 0;

  // Keys pressed into the buffer so far and taken from it, to know when the key before an
  // ahead block is taken; each entry is the count of pushes after which a block waits.
  std::uint64_t pushed_ = 0;
  std::uint64_t taken_ = 0;
  std::deque<std::pair<std::uint64_t, std::size_t>> blocks_;  // (push count, item index)

  Requests requests_;
  KeyBuffer keys_;
  KeyInput input_{keys_, requests_};
  SharedScreen shared_screen_;
  VirtualClock clock_;
  PrinterPage printer_page_{clock_, *this};
  Console console_;
};

}  // namespace imcalc
