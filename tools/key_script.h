#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backends.h"
#include "platform/key_buffer.h"
#include "platform/key_input.h"

namespace imcalc {

// One step of a key script.
struct ScriptItem {
  enum class Kind { key, command, button, wait, screen, ahead_begin, ahead_end };
  Kind kind = Kind::key;
  Key key{};
  KeyCommand command = KeyCommand::pause;
  BoxButton button = BoxButton::yes;
  std::int64_t wait_ms = 0;
  std::size_t offset = 0;  // byte offset in the script, for messages
};

// A script that cannot be read, or a step that does not fit what the program does.
class ScriptError : public std::runtime_error {
 public:
  ScriptError(std::string_view script, std::size_t offset, const std::string& what);
};

// Reads a whole key script. Throws ScriptError naming the position of the first fault.
std::vector<ScriptItem> parse_key_script(std::string_view script);

}  // namespace imcalc
