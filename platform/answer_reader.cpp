#include "platform/answer_reader.h"

#include <optional>
#include <string_view>

#include "platform/console.h"
#include "platform/numeric_entry.h"

namespace imcalc {

namespace {

constexpr std::size_t max_entry_length = 255;
constexpr int poll_ms = 10;
constexpr int tab_width = 8;

// The field of an entry under the quote and comma rules, or nothing when they refuse it.
std::optional<std::string_view> answer_field(std::string_view entry) {
  if (!entry.empty() && entry.front() == '"') {
    const std::size_t close = entry.find('"', 1);
    if (close == std::string_view::npos) return entry.substr(1);
    if (close + 1 != entry.size()) return std::nullopt;  // nothing may follow the closing quote
    return entry.substr(1, close - 1);
  }
  if (entry.find(',') != std::string_view::npos) return std::nullopt;
  return entry;
}

bool field_valid(std::string_view field, const float&) {
  return numeric_entry_valid(field);
}
bool field_valid(std::string_view, const std::string&) {
  return true;
}

void set_target(float& target, std::string_view field) {
  target = numeric_entry_value(field);
}
void set_target(std::string& target, std::string_view field) {
  target.assign(field);
}

bool entry_valid(std::string_view entry, const auto& target) {
  const auto field = answer_field(entry);
  return field && field_valid(*field, target);
}

template <class Target>
void read_answer(Console& console, Target& target) {
  if (console.error_pending()) return;

  const CursorState start = console.screen().cursor();
  const std::unique_ptr<TextScreen> at_start = console.copy_screen(1);
  const std::unique_ptr<TextScreen> redrawn = console.copy_screen(2);
  const bool cursor_was_shown = console.cursor_shown();
  console.show_cursor(true);

  std::string entry;
  set_target(target, entry);
  // Shows the screen of the answer's start followed by the entry's echo, in one step.
  const auto redraw = [&] {
    redrawn->set_cells(at_start->cells());
    redrawn->set_cursor(start);
    redrawn->print(entry, false);
    console.restore_screen(*redrawn);
  };

  int pending_spaces = 0;
  for (;;) {
    std::string key;
    if (pending_spaces > 0) {
      --pending_spaces;
      key = " ";
    } else {
      console.wait_ms(poll_ms);
      key = console.read_key();
    }
    if (console.stop_requested()) console.stop();
    if (key.size() != 1) continue;

    const auto byte = static_cast<unsigned char>(key[0]);
    switch (byte) {
      case 13:
        console.echo("", true);
        console.show_cursor(cursor_was_shown);
        console.check_point();
        return;
      case 8:
        if (!entry.empty()) {
          entry.pop_back();
          redraw();
          set_target(target, *answer_field(entry));
        }
        break;
      case 9:
        pending_spaces = tab_width - static_cast<int>(entry.size() % tab_width);
        break;
      case 7:
        console.echo("\a", false);
        break;
      case 10:
      case 11:
      case 12:
      case 28:
      case 29:
      case 30:
      case 31:
        break;
      default:
        if (entry.size() >= max_entry_length) break;
        entry.push_back(key[0]);
        console.echo(key, false);
        if (!entry_valid(entry, target)) {
          entry.pop_back();
          redraw();
        }
        set_target(target, *answer_field(entry));
        break;
    }
  }
}

}  // namespace

void read_input_value(Console& console, float& target) {
  read_answer(console, target);
}
void read_input_value(Console& console, std::string& target) {
  read_answer(console, target);
}

}  // namespace imcalc
