#include "tools/key_script.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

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

struct NamedKey {
  std::string_view name;
  std::uint8_t scan_code;
};

constexpr std::array<NamedKey, 22> named_keys{{
    {"F1", 59},   {"F2", 60},       {"F3", 61},     {"F4", 62},     {"F5", 63},    {"F6", 64},
    {"F7", 65},   {"F8", 66},       {"F9", 67},     {"F10", 68},    {"F11", 133},  {"F12", 134},
    {"Home", 71}, {"Up", 72},       {"PageUp", 73}, {"Left", 75},   {"Right", 77}, {"End", 79},
    {"Down", 80}, {"PageDown", 81}, {"Insert", 82}, {"Delete", 83},
}};

struct NamedCommand {
  std::string_view name;
  KeyCommand command;
};

constexpr std::array<NamedCommand, 5> named_commands{{
    {"Pause", KeyCommand::pause},
    {"Close", KeyCommand::close_button},
    {"Alt+F4", KeyCommand::alt_f4},
    {"Ctrl+Break", KeyCommand::ctrl_break},
    {"Ctrl+ScrollLock", KeyCommand::ctrl_scroll_lock},
}};

int hex_digit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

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

ScriptItem named_item(std::string_view name, std::size_t offset, std::string_view script) {
  ScriptItem item;
  item.offset = offset;
  for (const auto& key : named_keys) {
    if (name == key.name) {
      item.key = Key::scan(key.scan_code);
      return item;
    }
  }
  for (const auto& command : named_commands) {
    if (name == command.name) {
      item.kind = ScriptItem::Kind::command;
      item.command = command.command;
      return item;
    }
  }
  if (name == "Ctrl+NumLock") {
    item.kind = ScriptItem::Kind::command;
    item.command = KeyCommand::ctrl_num_lock;
    return item;
  }
  const std::pair<std::string_view, BoxButton> buttons[] = {
      {"Yes", BoxButton::yes}, {"No", BoxButton::no}, {"OK", BoxButton::ok}};
  for (const auto& [button_name, button] : buttons) {
    if (name == button_name) {
      item.kind = ScriptItem::Kind::button;
      item.button = button;
      return item;
    }
  }
  if (name == "Screen") {
    item.kind = ScriptItem::Kind::screen;
    return item;
  }
  if (name == "Ahead") {
    item.kind = ScriptItem::Kind::ahead_begin;
    return item;
  }
  if (name == "/Ahead") {
    item.kind = ScriptItem::Kind::ahead_end;
    return item;
  }
  if (name.starts_with("Wait ")) {
    if (const auto ms = parse_seconds(name.substr(5))) {
      item.kind = ScriptItem::Kind::wait;
      item.wait_ms = *ms;
      return item;
    }
    throw ScriptError(script, offset, "bad number of seconds in \\{" + std::string(name) + "}");
  }
  throw ScriptError(script, offset, "unknown key \\{" + std::string(name) + "}");
}

}  // namespace

ScriptError::ScriptError(std::string_view script, std::size_t offset, const std::string& what)
    : std::runtime_error("key script, " + position(script, offset) + ": " + what) {}

std::vector<ScriptItem> parse_key_script(std::string_view script) {
  std::vector<ScriptItem> items;
  const auto add_key = [&](std::uint8_t byte, std::size_t offset) {
    ScriptItem item;
    item.key = Key::character(byte);
    item.offset = offset;
    items.push_back(item);
  };

  std::optional<std::size_t> open_ahead;
  for (std::size_t i = 0; i < script.size(); ++i) {
    const char ch = script[i];
    const std::size_t offset = i;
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
    switch (escape) {
      case '\\':
        add_key('\\', offset);
        break;
      case 'b':
        add_key(8, offset);
        break;
      case 't':
        add_key(9, offset);
        break;
      case 'g':
        add_key(7, offset);
        break;
      case 'x': {
        const int high = i + 1 < script.size() ? hex_digit(script[i + 1]) : -1;
        const int low = i + 2 < script.size() ? hex_digit(script[i + 2]) : -1;
        if (high < 0 || low < 0)
          throw ScriptError(script, offset, "\\x needs two hexadecimal digits");
        add_key(static_cast<std::uint8_t>(high * 16 + low), offset);
        i += 2;
        break;
      }
      case '{': {
        const std::size_t close = script.find('}', i + 1);
        if (close == std::string_view::npos) throw ScriptError(script, offset, "unclosed \\{");
        const std::string_view name = script.substr(i + 1, close - i - 1);
        i = close;
        ScriptItem item = named_item(name, offset, script);
        using Kind = ScriptItem::Kind;
        if (item.kind == Kind::ahead_begin) {
          if (open_ahead) throw ScriptError(script, offset, "\\{Ahead} inside \\{Ahead}");
          open_ahead = offset;
        } else if (item.kind == Kind::ahead_end) {
          if (!open_ahead) throw ScriptError(script, offset, "\\{/Ahead} without \\{Ahead}");
          open_ahead.reset();
        } else if (open_ahead && item.kind != Kind::key && item.kind != Kind::command) {
          throw ScriptError(script, offset, "\\{" + std::string(name) + "} inside \\{Ahead}");
        }
        items.push_back(item);
        break;
      }
      default:
        throw ScriptError(script, offset, std::string("unknown escape \\") + escape);
    }
  }
  if (open_ahead) throw ScriptError(script, *open_ahead, "\\{Ahead} never closed");
  return items;
}

}  // namespace imcalc
