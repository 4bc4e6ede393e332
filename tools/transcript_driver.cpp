#include "tools/transcript_driver.h"

#include <fstream>
#include <iomanip>
#include <sstream>
#include <vector>

#include "calculator/calculator.h"
#include "platform/printer_page.h"

namespace imcalc {

namespace {

using Kind = ScriptItem::Kind;

bool printable(std::uint8_t ch) {
  return ch >= 32 && ch <= 126;
}

std::string escaped(std::string_view text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\\') {
      out += "\\\\";
    } else {
      out += ch;
    }
  }
  return out;
}

std::string colours(int fg, int bg) {
  return std::to_string(fg) + "/" + std::to_string(bg);
}

// Each row between two |, a byte outside printable ASCII shown as ~.
void write_text(std::ostream& out, const TextScreen& screen) {
  for (int row = 1; row <= screen_rows; ++row) {
    out << '|';
    for (int column = 1; column <= screen_columns; ++column) {
      const std::uint8_t ch = screen.cell(row, column).ch;
      out << (printable(ch) ? static_cast<char>(ch) : '~');
    }
    out << "|\n";
  }
}

// One line when every cell has the same colours, else each row as runs of equal colours.
void write_colour_runs(std::ostream& out, const TextScreen& screen) {
  const Cell first = screen.cell(1, 1);
  const auto same_colours = [](const Cell& a, const Cell& b) {
    return a.fg == b.fg && a.bg == b.bg;
  };
  bool uniform = true;
  for (int row = 1; row <= screen_rows && uniform; ++row) {
    for (int column = 1; column <= screen_columns && uniform; ++column) {
      uniform = same_colours(screen.cell(row, column), first);
    }
  }
  if (uniform) {
    out << "cells " << colours(first.fg, first.bg) << "\n";
    return;
  }
  for (int row = 1; row <= screen_rows; ++row) {
    out << "row " << row << ":";
    int column = 1;
    while (column <= screen_columns) {
      const Cell start = screen.cell(row, column);
      int count = 0;
      while (column <= screen_columns && same_colours(screen.cell(row, column), start)) {
        ++count;
        ++column;
      }
      out << ' ' << colours(start.fg, start.bg) << " x" << count;
    }
    out << "\n";
  }
}

// The bytes that the text shows as ~, in hexadecimal, one line for each run of them in a row.
void write_bytes(std::ostream& out, const TextScreen& screen) {
  for (int row = 1; row <= screen_rows; ++row) {
    int column = 1;
    while (column <= screen_columns) {
      if (printable(screen.cell(row, column).ch)) {
        ++column;
        continue;
      }
      out << "bytes row=" << row << " col=" << column;
      while (column <= screen_columns && !printable(screen.cell(row, column).ch)) {
        out << " 0x" << std::uppercase << std::hex << std::setw(2) << std::setfill('0')
            << int{screen.cell(row, column).ch} << std::dec << std::nouppercase;
        ++column;
      }
      out << "\n";
    }
  }
}

}  // namespace

TranscriptDriver::TranscriptDriver(std::string_view script, std::ostream& out,
                                   std::optional<std::filesystem::path> sheets_dir)
    : script_(script),
      out_(out),
      sheets_dir_(std::move(sheets_dir)),
      items_(parse_key_script(script)),
      console_(ConsoleDevices{
          requests_, clock_, {keys_, *this}, shared_screen_, printer_page_, *this, *this, *this}) {
  // The background check runs each time the virtual clock advances.
  clock_.on_advance = [this] { printer_page_.background_check(); };
}

int TranscriptDriver::run() {
  try {
    if (next_ < items_.size() && items_[next_].kind == Kind::ahead_begin) press_ahead_block();
    console_.run_program([this] { run_calculator(console_); });
    // The program thread has stopped: screens asked for from here are written now, then
    // the orderly end prints the pending page.
    while (next_ < items_.size() && items_[next_].kind == Kind::screen) {
      ++next_;
      write_screen();
    }
    printer_page_.send_if_pending();
    end(0);
  } catch (const Done&) {
  }
  out_.flush();
  return 0;
}

void TranscriptDriver::end(int code) {
  out_ << "--- end exit=" << code << "\n";
}

void TranscriptDriver::key_wanted() {
  for (;;) {
    if (next_ >= items_.size()) script_used_up();
    const ScriptItem& item = items_[next_];
    switch (item.kind) {
      case Kind::screen:
        ++next_;
        write_screen();
        break;
      case Kind::wait:
        ++next_;
        clock_.advance(item.wait_ms);
        break;
      case Kind::ahead_begin:
        // The key before this block was taken long ago (a screen or a wait stands between):
        // its moment has come already. The block is what this wait gets; the script's next
        // key waits for the next one.
        press_ahead_block();
        return;
      case Kind::key:
      case Kind::command:
        ++next_;
        press(item);
        return;
      case Kind::button:
        fail(item, "no error box is showing");
      case Kind::ahead_end:
        fail(item, "\\{/Ahead} out of place");
    }
  }
}

bool TranscriptDriver::press_one(const ScriptItem& item) {
  if (item.kind == Kind::command) {
    input_.press(item.command);
    // The background duty sees an end request at once.
    if (requests_.close_requested()) requests_.request_stop();
    return false;
  }
  if (!input_.press(item.key)) return false;
  ++pushed_;
  return true;
}

void TranscriptDriver::press(const ScriptItem& item) {
  follow_with_ahead(press_one(item));
}

// After a key or button: an ahead block that follows it is pressed when that key is taken
// from the buffer, or at once when the key never entered it (a button, a pause or close key,
// a key that ends a pause hold or finds the buffer full).
void TranscriptDriver::follow_with_ahead(bool entered_buffer) {
  if (next_ >= items_.size() || items_[next_].kind != Kind::ahead_begin) return;
  if (!entered_buffer) {
    press_ahead_block();
    return;
  }
  blocks_.emplace_back(pushed_, next_);
  while (items_[next_].kind != Kind::ahead_end) ++next_;
  ++next_;
}

void TranscriptDriver::press_ahead_block() {
  ++next_;  // the \{Ahead} itself
  bool entered = false;
  while (items_[next_].kind != Kind::ahead_end) entered = press_one(items_[next_++]);
  ++next_;  // the \{/Ahead}
  follow_with_ahead(entered);
}

void TranscriptDriver::start_tone() {
  out_ << "--- beep\n";
}

void TranscriptDriver::key_taken() {
  ++taken_;
  if (blocks_.empty() || blocks_.front().first != taken_) return;
  const std::size_t resume = next_;
  next_ = blocks_.front().second;
  blocks_.pop_front();
  press_ahead_block();
  // A block that follows this one may have been taken along; the script goes on after it.
  if (next_ < resume) next_ = resume;
}

BoxButton TranscriptDriver::show(BoxKind kind, std::string_view caption, std::string_view text) {
  out_ << "--- error box \"" << escaped(caption) << "\" \"" << escaped(text) << "\"\n";
  for (;;) {
    if (next_ >= items_.size()) script_used_up();
    const ScriptItem& item = items_[next_++];
    switch (item.kind) {
      case Kind::screen:
        write_screen();
        break;
      case Kind::wait:
        clock_.advance(item.wait_ms);
        break;
      case Kind::button: {
        const bool fits =
            kind == BoxKind::ok ? item.button == BoxButton::ok : item.button != BoxButton::ok;
        if (!fits) fail(item, "that button is not in the error box");
        const char* name = item.button == BoxButton::yes  ? "Yes"
                           : item.button == BoxButton::no ? "No"
                                                          : "OK";
        out_ << "--- button " << name << "\n";
        const BoxButton button = item.button;
        // A button never enters the key buffer: a block pressed ahead after it goes in
        // with the press, before the program acts on the answer.
        follow_with_ahead(false);
        return button;
      }
      default:
        fail(item, "an error box is showing: only \\{Yes}, \\{No} and \\{OK} apply");
    }
  }
}

void TranscriptDriver::exit_now(int code) {
  end(code);
  throw Done{};
}

PrintResult TranscriptDriver::send_sheet(const Sheet& sheet, std::string_view job_name) {
  ++sheets_sent_;
  out_ << "--- sheet " << sheets_sent_ << " job=\"" << job_name << "\"\n";
  for (const std::string& line : sheet.lines) out_ << '|' << line << "|\n";
  if (sheets_dir_) {
    std::ostringstream name;
    name << "sheet-" << std::setw(3) << std::setfill('0') << sheets_sent_ << ".pgm";
    std::ofstream pgm(*sheets_dir_ / name.str(), std::ios::binary);
    // Drawn from the characters, as a sheet's image is for paper.
    std::vector<std::uint8_t> pixels;
    draw_sheet_image(sheet.lines, pixels);
    pgm << "P5\n" << sheet_width_px << ' ' << sheet_height_px << "\n255\n";
    pgm.write(reinterpret_cast<const char*>(pixels.data()),
              static_cast<std::streamsize>(pixels.size()));
  }
  return PrintOutcome::taken;
}

void TranscriptDriver::fail(const ScriptItem& item, const std::string& what) {
  throw ScriptError(script_, item.offset, what);
}

void TranscriptDriver::script_used_up() {
  out_ << "--- waiting\n";
  write_screen();
  throw Done{};
}

void TranscriptDriver::write_screen() {
  const TextScreen& screen = console_.screen();
  const CursorState cursor = screen.cursor();
  out_ << "--- screen row=" << cursor.row << " col=" << cursor.column
       << " held=" << (cursor.held ? 1 : 0)
       << " cursor=" << (console_.cursor_shown() ? "shown" : "hidden")
       << " colours=" << colours(screen.foreground(), screen.background()) << "\n";
  write_text(out_, screen);
  write_colour_runs(out_, screen);
  write_bytes(out_, screen);
}

}  // namespace imcalc
