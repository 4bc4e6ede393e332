#pragma once

#include <functional>
#include <optional>

#include "platform/key_input.h"

struct _XDisplay;  // Xlib's Display, kept out of this header

namespace imcalc {

// Pause, Break, Scroll Lock and Num Lock as X11 reports them (alone or with Ctrl), turned into
// the command that holds or ends the program; none for any other key.
std::optional<KeyCommand> command_from_x11_key(unsigned long keysym, bool ctrl);

// Reads the keys that freeglut drops (those with no character and no GLUT code) through a
// second connection to the window's display that also receives its key presses. Main thread
// only.
class X11KeyReader {
 public:
  // Opens the connection to the display named and listens to the window; without a
  // connection it reads nothing.
  X11KeyReader(const char* display_name, unsigned long window);
  ~X11KeyReader();
  X11KeyReader(const X11KeyReader&) = delete;
  X11KeyReader& operator=(const X11KeyReader&) = delete;

  // Hands each command read since the last call to `pressed`, in order. With `sync`, a round
  // trip first, so that a key pressed before the one freeglut reports now is seen first.
  void read(bool sync, const std::function<void(KeyCommand)>& pressed);
  // The connection, for the event loop to wait on (-1 without one), and whether events already
  // read into Xlib's queue wait to be handed out.
  int fd() const;
  bool pending() const;

 private:
  _XDisplay* display_ = nullptr;
};

}  // namespace imcalc
