#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/backends.h"
#include "platform/console.h"
#include "platform/key_input.h"
#include "platform/printer_page.h"
#include "platform/virtual_clock.h"

namespace imcalc {

class CountingBeeper : public Beeper {
 public:
  void start_tone() override {
    ++tones;
    if (on_tone) on_tone();
  }
  void tone_over() override { ++tones_over; }
  int tones = 0;
  int tones_over = 0;
  std::function<void()> on_tone;
};

// Answers each box with the next preset button (Yes when none is left) and records it.
class PresetBoxes : public MessageBoxes {
 public:
  BoxButton show(BoxKind kind, std::string_view caption, std::string_view text) override {
    shown.push_back(std::string(caption) + "|" + std::string(text));
    if (!answers.empty()) {
      const BoxButton button = answers.front();
      answers.erase(answers.begin());
      return button;
    }
    return kind == BoxKind::ok ? BoxButton::ok : BoxButton::yes;
  }
  std::vector<BoxButton> answers;
  std::vector<std::string> shown;
};

// Keeps every sheet sent, as its text lines and, if asked, the image drawn from them.
class CapturingSpooler : public Spooler {
 public:
  struct Job {
    std::string name;
    std::vector<std::string> lines;
    std::vector<std::uint8_t> pixels;
  };
  PrintResult send_sheet(const Sheet& sheet, std::string_view job_name) override {
    Job job{std::string(job_name), {sheet.lines.begin(), sheet.lines.end()}, {}};
    if (keep_pixels) draw_sheet_image(sheet.lines, job.pixels);
    jobs.push_back(std::move(job));
    if (on_sheet) on_sheet(jobs.back());
    return PrintOutcome::taken;
  }
  bool keep_pixels = false;
  std::vector<Job> jobs;
  std::function<void(const Job&)> on_sheet;
};

// Presses queued keys one at a time, each when the program waits for one. A program that
// waits with nothing left to press gets OutOfKeys thrown, so no test can hang.
struct OutOfKeys {};
class QueuedKeys : public KeyWaits {
 public:
  explicit QueuedKeys(KeyInput& input) : input_(input) {}
  void key_wanted() override {
    if (queue.empty()) throw OutOfKeys{};
    input_.press(queue.front());
    queue.pop_front();
  }
  std::deque<Key> queue;

 private:
  KeyInput& input_;
};

struct ProcessExit {
  int code = 0;
};

// Ends "the process" by throwing, so that a test can see the exit.
class ThrowingProcessEnd : public ProcessEnd {
 public:
  [[noreturn]] void exit_now(int code) override { throw ProcessExit{code}; }
};

// A console on virtual time with no window, no sound and no printer, for tests.
struct HeadlessConsole {
  Requests requests;
  KeyBuffer keys;
  KeyInput input{keys, requests};
  SharedScreen shared_screen;
  VirtualClock clock;
  QueuedKeys key_waits{input};
  CountingBeeper beeper;
  PresetBoxes boxes;
  ThrowingProcessEnd process_end;
  CapturingSpooler spooler;
  PrinterPage printer_page{clock, spooler};
  Console console{ConsoleDevices{
      requests, clock, {keys, key_waits}, shared_screen, printer_page, beeper, boxes, process_end}};

  // Queues the keys of a text, one byte each, to be pressed as the program asks for them.
  void type(std::string_view text) {
    for (char ch : text) key_waits.queue.push_back(Key::character(static_cast<std::uint8_t>(ch)));
  }
};

}  // namespace imcalc
