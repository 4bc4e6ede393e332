/*
 * Routes the window's key presses: while a pause is on, any key only clears it; otherwise the key
 * goes to the buffer and rings the doorbell for a waiting reader, and commands set the pause or
 * request a close.
 */
#include "platform/key_input.h"

namespace imcalc {

bool KeyInput::press(Key key) {
  if (requests_.pause_requested()) {
    requests_.set_pause(false);
    return false;
  }
  const bool entered = buffer_.push(key);
  // A key dropped by a full buffer rings nothing.
  if (entered) requests_.doorbell().ring();
  return entered;
}

void KeyInput::press(KeyCommand command) {
  switch (command) {
    case KeyCommand::pause:
    case KeyCommand::ctrl_num_lock:
      requests_.set_pause(true);
      break;
    case KeyCommand::close_button:
    case KeyCommand::alt_f4:
    case KeyCommand::ctrl_break:
    case KeyCommand::ctrl_scroll_lock:
      requests_.request_close();
      break;
  }
}

}  // namespace imcalc
