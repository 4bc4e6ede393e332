#include "platform/answer_reader.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/answer_console.h"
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

// The key bytes that an answer treats apart from the characters it takes.
enum class KeyByte : unsigned char {
  bell = 7,  // Ctrl+G
  backspace = 8,
  tab = 9,
  enter = 13,
};

// Control keys that an answer takes no notice of: Ctrl+J, Ctrl+K, Ctrl+L and Ctrl+\ to Ctrl+_.
bool ignored(unsigned char byte) {
  return (byte >= 10 && byte <= 12) || (byte >= 28 && byte <= 31);
}

// The text typed so far, always a valid entry, and the screen as it was at the answer's start,
// from which a refused key or a backspace is drawn away in one step.
template <class Target>
class AnswerEntry {
 public:
  AnswerEntry(AnswerConsole& console, Target& target)
      : console_(console),
        target_(target),
        start_(console.screen().cursor()),
        at_start_(console.copy_screen(1)),
        redrawn_(console.copy_screen(2)) {}

  // The target always holds the value of the entry as it stands.
  void store() { set_target(target_, *answer_field(text_)); }

  void type(const std::string& key) {
    if (text_.size() >= max_entry_length) return;
    text_.push_back(key[0]);
    console_.echo(key, false);
    if (!entry_valid(text_, target_)) {
      text_.pop_back();
      redraw();
    }
    store();
  }

  void erase_last() {
    if (text_.empty()) return;
    text_.pop_back();
    redraw();
    store();
  }

  int spaces_to_tab_stop() const { return tab_width - static_cast<int>(text_.size() % tab_width); }

 private:
  void redraw() {
    redrawn_->set_cells(at_start_->cells());
    redrawn_->set_cursor(start_);
    redrawn_->print(text_, false);
    console_.restore_screen(*redrawn_);
  }

  AnswerConsole& console_;
  Target& target_;
  const CursorState start_;
  const std::unique_ptr<TextScreen> at_start_;
  const std::unique_ptr<TextScreen> redrawn_;
  std::string text_;
};

template <class Target>
void read_answer(AnswerConsole& console, Target& target) {
  if (console.error_pending()) return;

  AnswerEntry entry(console, target);
  const bool cursor_was_shown = console.cursor_shown();
  console.show_cursor(true);
  entry.store();

  // A tab types the spaces up to the next tab stop, one a key.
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
    // No key, or an extended key of two bytes.
    if (key.size() != 1) continue;

    const auto byte = static_cast<unsigned char>(key[0]);
    if (ignored(byte)) continue;
    switch (static_cast<KeyByte>(byte)) {
      case KeyByte::enter:
        console.echo("", true);
        console.show_cursor(cursor_was_shown);
        console.check_point();
        return;
      case KeyByte::backspace:
        entry.erase_last();
        break;
      case KeyByte::tab:
        pending_spaces = entry.spaces_to_tab_stop();
        break;
      case KeyByte::bell:
        console.echo("\a", false);
        break;
      default:
        entry.type(key);
        break;
    }
  }
}

}  // namespace

void read_input_value(Console& console, float& target) {
  read_answer(console.answer_console(), target);
}
void read_input_value(Console& console, std::string& target) {
  read_answer(console.answer_console(), target);
}

}  // namespace imcalc
