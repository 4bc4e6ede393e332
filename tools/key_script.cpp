/*
 * Turns key script text into a list of ScriptItems in one pass. Plain bytes become character keys,
 * a newline becomes 13 and a carriage return is dropped. Backslash escapes give a few one-letter
 * bytes, \xHH gives any byte, and \{NAME} is looked up in a table built at compile time from
 * pc_keys followed by the commands, buttons and markers, with \{Wait S} parsed on its own.
 * check_ahead keeps \{Ahead} blocks unnested and holding only keys and commands, and every fault
 * throws ScriptError carrying a line and column worked out by position.
 */
#include "tools/key_script.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "platform/pc_keys.h"

namespace imcalc {

namespace {

std::string position(std::string_view script, std::size_t offset) {
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < offset && i < script.size(); ++i) {
    if (script[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + " (byte " +
         std::to_string(offset + 1) + ")";
}

using Kind = ScriptItem::Kind;

struct NamedItem {
  std::string_view name;
  ScriptItem item;
};

// Every \{NAME} but \{Wait S}, which carries a number: the two-byte keys, then the rest.
constexpr auto named_items = [] {
  const NamedItem others[] = {
      {"Pause", {.kind = Kind::command, .command = KeyCommand::pause}},
      {"Close", {.kind = Kind::command, .command = KeyCommand::close_button}},
      {"Alt+F4", {.kind = Kind::command, .command = KeyCommand::alt_f4}},
      {"Ctrl+Break", {.kind = Kind::command, .command = KeyCommand::ctrl_break}},
      {"Ctrl+ScrollLock", {.kind = Kind::command, .command = KeyCommand::ctrl_scroll_lock}},
      {"Ctrl+NumLock", {.kind = Kind::command, .command = KeyCommand::ctrl_num_lock}},
      {"Yes", {.kind = Kind::button, .button = BoxButton::yes}},
      {"No", {.kind = Kind::button, .button = BoxButton::no}},
      {"OK", {.kind = Kind::button, .button = BoxButton::ok}},
      {"Screen", {.kind = Kind::screen}},
      {"Ahead", {.kind = Kind::ahead_begin}},
      {"/Ahead", {.kind = Kind::ahead_end}},
  };
  // Sized exactly to pc_keys plus others, so next reaches the end with no empty slot; pc key names
  // come first and win a lookup over any equal later name.
  std::array<NamedItem, pc_keys.size() + std::size(others)> items{};
  std::size_t next = 0;
  for (const PcKey& key : pc_keys) {
    items[next++] = {key.name, {.kind = Kind::key, .key = Key{key.scan_code, true}}};
  }
  for (const NamedItem& other : others) items[next++] = other;
  return items;
}();

int hex_digit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// Accepts "1.5" as 1500 ms, "5." as 5000 and ".5" as 500; rejects "", "." and anything with a
// sign, exponent or space.
std::optional<std::int64_t> parse_seconds(std::string_view text) {
  // A plain decimal number: digits, at most one point, at least one digit.
  bool digit = false;
  bool point = false;
  for (char ch : text) {
    if (ch >= '0' && ch <= '9') {
      digit = true;
    } else if (ch == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digit) return std::nullopt;
  const double seconds = std::strtod(std::string(text).c_str(), nullptr);
  return static_cast<std::int64_t>(std::llround(seconds * 1000));
}

// Exact table names are tried first; only a name that begins with "Wait " and one space is read as
// a wait.
ScriptItem named_item(std::string_view name, std::size_t offset, std::string_view script) {
  for (const NamedItem& named : named_items) {
    if (name == named.name) {
      ScriptItem item = named.item;
      item.offset = offset;
      return item;
    }
  }
  if (name.starts_with("Wait ")) {
    const std::optional<std::int64_t> ms = parse_seconds(name.substr(5));
    if (!ms) {
      throw ScriptError(script, offset, "bad number of seconds in \\{" + std::string(name) + "}");
    }
    return ScriptItem{.kind = Kind::wait, .wait_ms = *ms, .offset = offset};
  }
  throw ScriptError(script, offset, "unknown key \\{" + std::string(name) + "}");
}

// The one-letter escapes that stand for a key.
std::optional<std::uint8_t> escaped_byte(char escape) {
  switch (escape) {
    case '\\':
      return '\\';
    case 'b':
      return 8;
    case 't':
      return 9;
    case 'g':
      return 7;
    default:
      return std::nullopt;
  }
}

// No block open: an offset no script reaches.
constexpr std::size_t no_block = std::string_view::npos;

// Blocks do not nest, and hold only keys: `open_ahead` is the offset of the block open
// before `item`, and after it.
void check_ahead(const ScriptItem& item, std::string_view name, std::size_t& open_ahead,
                 std::string_view script) {
  // Called after the item is pushed, so an error names that item's own offset.
  if (item.kind == Kind::ahead_begin) {
    if (open_ahead != no_block)
      throw ScriptError(script, item.offset, "\\{Ahead} inside \\{Ahead}");
    open_ahead = item.offset;
  } else if (item.kind == Kind::ahead_end) {
    if (open_ahead == no_block)
      throw ScriptError(script, item.offset, "\\{/Ahead} without \\{Ahead}");
    open_ahead = no_block;
  } else if (open_ahead != no_block && item.kind != Kind::key && item.kind != Kind::command) {
    throw ScriptError(script, item.offset, "\\{" + std::string(name) + "} inside \\{Ahead}");
  }
}

}  // namespace

ScriptError::ScriptError(std::string_view script, std::size_t offset, const std::string& what)
    : std::runtime_error("key script, " + position(script, offset) + ": " + what) {}

std::vector<ScriptItem> parse_key_script(std::string_view script) {
  std::vector<ScriptItem> items;
  const auto add_key = [&](std::uint8_t byte, std::size_t offset) {
    items.push_back(ScriptItem{.key = Key::character(byte), .offset = offset});
  };

  // Every offset here is where an item starts, and for an escape that is its backslash.
  std::size_t open_ahead = no_block;
  for (std::size_t i = 0; i < script.size(); ++i) {
    const char ch = script[i];
    const std::size_t offset = i;
    // Dropping CR means a CRLF line end gives a single 13 key.
    if (ch == '\r') continue;
    if (ch == '\n') {
      add_key(13, offset);
      continue;
    }
    if (ch != '\\') {
      add_key(static_cast<std::uint8_t>(ch), offset);
      continue;
    }
    if (i + 1 >= script.size()) throw ScriptError(script, offset, "backslash at the end");
    const char escape = script[++i];
    if (const std::optional<std::uint8_t> byte = escaped_byte(escape)) {
      add_key(*byte, offset);
    } else if (escape == 'x') {
      // Each digit is read only if it lies inside the script, so "\x4" at the end reports missing
      // digits instead of reading past it.
      const int high = i + 1 < script.size() ? hex_digit(script[i + 1]) : -1;
      const int low = i + 2 < script.size() ? hex_digit(script[i + 2]) : -1;
      if (high < 0 || low < 0)
        throw ScriptError(script, offset, "\\x needs two hexadecimal digits");
      add_key(static_cast<std::uint8_t>(high * 16 + low), offset);
      // Together with the loop's ++i this moves past the second digit.
      i += 2;
    } else if (escape == '{') {
      // The name runs to the first closing brace, so a name can never hold '}'.
      const std::size_t close = script.find('}', i + 1);
      if (close == std::string_view::npos) throw ScriptError(script, offset, "unclosed \\{");
      const std::string_view name = script.substr(i + 1, close - i - 1);
      i = close;
      items.push_back(named_item(name, offset, script));
      check_ahead(items.back(), name, open_ahead, script);
    } else {
      throw ScriptError(script, offset, std::string("unknown escape \\") + escape);
    }
  }
  // Points the message at the unclosed \{Ahead} itself, not at the end of the script.
  if (open_ahead != no_block) throw ScriptError(script, open_ahead, "\\{Ahead} never closed");
  return items;
}

}  // namespace imcalc
