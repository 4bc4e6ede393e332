#pragma once

#include "platform/key_buffer.h"
#include "platform/requests.h"

namespace imcalc {

// Key combinations that never reach the buffer: they end or hold the program.
enum class KeyCommand { pause, ctrl_num_lock, close_button, alt_f4, ctrl_break, ctrl_scroll_lock };

// Turns key presses into buffered keys and requests, on the window's thread.
class KeyInput {
 public:
  KeyInput(KeyBuffer& buffer, Requests& requests) : buffer_(buffer), requests_(requests) {}

  // An ordinary key. While a pause hold is asked for, the key ends it and is consumed.
  // Returns true when the key entered the buffer.
  bool press(Key key);
  void press(KeyCommand command);
  // Whether the pause hold is on; while it is, the window's picture is not refreshed.
  bool pause_held() const { return requests_.pause_requested(); }

 private:
  KeyBuffer& buffer_;
  Requests& requests_;
};

}  // namespace imcalc
