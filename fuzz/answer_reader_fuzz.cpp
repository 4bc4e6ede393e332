// Types arbitrary keys into numeric and text answers and checks, at every poll, that the
// entry shown is valid, that the target holds its value, and that it is the entry that an
// independent model of the keys gives.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/answer_reader.h"
#include "platform/numeric_entry.h"
#include "tests/support/headless.h"

namespace {

using imcalc::CursorState;
using imcalc::HeadlessConsole;
using imcalc::Key;
using imcalc::screen_columns;

constexpr std::size_t max_entry = 255;
constexpr std::int64_t bell_hold_ms = 250;

void require(bool condition) {
  if (!condition) std::abort();
}

int linear(CursorState cursor) {
  return (cursor.row - 1) * screen_columns + cursor.column - 1 + (cursor.held ? 1 : 0);
}

// The field of an entry, or nothing when the quote and comma rules refuse it.
std::optional<std::string> field_of(const std::string& entry) {
  if (!entry.empty() && entry[0] == '"') {
    const std::size_t close = entry.find('"', 1);
    if (close == std::string::npos) return entry.substr(1);
    if (close != entry.size() - 1) return std::nullopt;
    return entry.substr(1, close - 1);
  }
  if (entry.find(',') != std::string::npos) return std::nullopt;
  return entry;
}

bool acceptable(const std::string& entry, bool numeric) {
  const auto field = field_of(entry);
  return field && (!numeric || imcalc::numeric_entry_valid(*field));
}

// What the keys should have made of the entry, typed one at a time.
struct Model {
  bool numeric = false;
  std::string entry;

  void type(char ch) {
    if (entry.size() >= max_entry) return;
    entry.push_back(ch);
    if (!acceptable(entry, numeric)) entry.pop_back();
  }
  void press(Key key) {
    if (key.extended) return;
    switch (key.code) {
      case 13:
      case 7:
      case 10:
      case 11:
      case 12:
      case 28:
      case 29:
      case 30:
      case 31:
        return;
      case 8:
        if (!entry.empty()) entry.pop_back();
        return;
      case 9:
        for (std::size_t n = 8 - entry.size() % 8; n > 0; --n) type(' ');
        return;
      default:
        type(static_cast<char>(key.code));
    }
  }
};

struct Run {
  HeadlessConsole hc;
  Model model;
  float number = 0.0f;
  std::string text;
  imcalc::ScreenCells at_start{};
  CursorState start{};
  std::optional<Key> taking;  // the key that the current poll takes
  std::int64_t last_ms = 0;
  CursorState last_cursor{};
  imcalc::ScreenCells last_cells{};

  std::string shown_entry() const {
    const auto& screen = hc.console.screen();
    const int begin = linear(start);
    const int end = linear(screen.cursor());
    require(end >= begin && end - begin <= static_cast<int>(max_entry));
    // Outside the echo the screen is the one the answer started on. Cells are plain bytes.
    const auto& cells = screen.cells();
    const auto bytes = [](int count) {
      return static_cast<std::size_t>(count) * sizeof(imcalc::Cell);
    };
    require(std::memcmp(cells.data(), at_start.data(), bytes(begin)) == 0);
    require(std::memcmp(cells.data() + end, at_start.data() + end,
                        bytes(static_cast<int>(cells.size()) - end)) == 0);
    std::string entry;
    for (int i = begin; i < end; ++i) entry.push_back(static_cast<char>(cells[i].ch));
    return entry;
  }

  void check() {
    const std::string entry = shown_entry();
    require(entry == model.entry);
    check_target(entry);
    last_cells = hc.console.screen().cells();
  }

  void check_target(const std::string& entry) const {
    const auto field = field_of(entry);
    require(field.has_value());
    if (model.numeric) {
      require(imcalc::numeric_entry_valid(*field));
      require(std::bit_cast<std::uint32_t>(number) ==
              std::bit_cast<std::uint32_t>(imcalc::numeric_entry_value(*field)));
    } else {
      require(text == *field);
    }
  }

  // Runs at every wait of the answer: each poll and the bell's hold.
  void on_wait() {
    require(hc.console.cursor_shown());
    const std::int64_t now = hc.clock.now_ms();
    const bool bell = now - last_ms == bell_hold_ms;
    last_ms = now;
    if (bell) {
      require(taking && taking->code == 7 && !taking->extended);
      check();
      return;
    }
    if (taking) model.press(*taking);
    check();
    last_cursor = hc.console.screen().cursor();
    taking.reset();
    if (!hc.key_waits.queue.empty()) taking = hc.key_waits.queue.front();
  }

  void answer(bool numeric, int prompt_length) {
    hc.console.clear_screen();
    hc.console.screen_print_text(std::string(static_cast<std::size_t>(prompt_length), 'P'), false);
    at_start = hc.console.screen().cells();
    start = hc.console.screen().cursor();
    model = Model{numeric, {}};
    taking.reset();
    last_ms = hc.clock.now_ms();
    if (numeric) {
      number = 1.0f;
      imcalc::read_input_value(hc.console, number);
    } else {
      text = "x";
      imcalc::read_input_value(hc.console, text);
    }
    // Enter took the last key and ended the line below the answer.
    require(taking && taking->code == 13 && !taking->extended);
    require(hc.console.screen().cursor() == (CursorState{last_cursor.row + 1, 1, false}));
    require(!hc.console.cursor_shown());
    require(hc.console.screen().cells() == last_cells);
    check_target(model.entry);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  Run run;
  for (std::size_t i = 2; i < size; ++i) {
    if (data[i] == 0 && i + 1 < size) {
      run.hc.key_waits.queue.push_back(Key::scan(data[++i]));
    } else {
      run.hc.key_waits.queue.push_back(Key::character(data[i]));
    }
  }
  run.hc.clock.on_advance = [&run] { run.on_wait(); };
  try {
    for (int n = 0;; ++n) {
      // Answers of both kinds, starting anywhere on the first two rows, held in column 80 too.
      run.answer(((data[0] >> (n % 8)) & 1) != 0, (data[1] + 37 * n) % 100);
    }
  } catch (const imcalc::OutOfKeys&) {
  }
  return 0;
}
