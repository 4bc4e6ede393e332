// Whole key scripts through the calculator on virtual time: every screen, listing and
// report the keys can reach. Each input byte is one step of a script, so every input is a
// script the driver accepts; a step that does not fit what the program does at that moment
// (a button with no box showing) ends the run like a bad script does.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "tools/transcript_driver.h"

namespace {

std::string script_from(const std::uint8_t* data, std::size_t size) {
  static const char* const specials[] = {
      "\\{F1}",      "\\{Up}",       "\\{Delete}", "\\{Screen}",
      "\\{Wait 10}", "\\{Wait 0.5}", "\\{Pause}",  "\\{Ctrl+NumLock}",
      "\\{Yes}",     "\\{No}",       "\\{OK}",     "\\b",
      "\\t",         "\\g",          "\\\\",       "\\{Ahead}X\\n\\{/Ahead}"};
  std::string script;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = data[i];
    if (byte >= 0xF0) {
      script += specials[byte - 0xF0];
    } else if (byte == '\\') {
      script += "\\\\";
    } else if (byte >= 0x80) {
      // The rest of the high bytes are digits and the letters the dialogue looks for, so
      // that short inputs reach far into it.
      static const char common[] = "0123456789.\nMmPpXx-E";
      script += common[byte % (sizeof common - 1)];
    } else {
      script += static_cast<char>(byte);
    }
  }
  return script;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string script = script_from(data, size);
  std::ostringstream transcript;
  try {
    imcalc::TranscriptDriver driver(script, transcript, std::nullopt);
    driver.run();
  } catch (const imcalc::ScriptError&) {
  }
  return 0;
}
