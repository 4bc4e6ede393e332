/*
 * Reads the keys freeglut drops (Pause, Break, Scroll Lock, Num Lock) from a second X connection
 * that listens for the window's key presses. The event loop waits on fd() and checks pending();
 * read() then drains Xlib's queue, maps each press through command_from_x11_key and hands the
 * command on.
 */
#include "devices/x11_keys.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace imcalc {

std::optional<KeyCommand> command_from_x11_key(unsigned long keysym, bool ctrl) {
  switch (keysym) {
    case XK_Pause:
      // Pause with Ctrl held counts as Ctrl+Break; alone it pauses.
      return ctrl ? KeyCommand::ctrl_break : KeyCommand::pause;
    case XK_Break:
      return KeyCommand::ctrl_break;
    case XK_Scroll_Lock:
      if (ctrl) return KeyCommand::ctrl_scroll_lock;
      return std::nullopt;
    case XK_Num_Lock:
      if (ctrl) return KeyCommand::ctrl_num_lock;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

X11KeyReader::X11KeyReader(const char* display_name, unsigned long window)
    : display_(XOpenDisplay(display_name)) {
  // Without a connection the reader does nothing: fd() gives -1, pending() false, and read()
  // returns at once.
  if (display_ == nullptr) return;
  XSelectInput(display_, window, KeyPressMask);
  XFlush(display_);
}

X11KeyReader::~X11KeyReader() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

int X11KeyReader::fd() const {
  return display_ == nullptr ? -1 : ConnectionNumber(display_);
}

bool X11KeyReader::pending() const {
  return display_ != nullptr && XEventsQueued(display_, QueuedAlready) > 0;
}

void X11KeyReader::read(bool sync, const std::function<void(KeyCommand)>& pressed) {
  if (display_ == nullptr) return;
  // The round trip brings in presses the server already holds, so they are handed on before the
  // key freeglut reports.
  if (sync) XSync(display_, False);
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type != KeyPress) continue;
    const bool ctrl = (event.xkey.state & ControlMask) != 0;
    std::optional<KeyCommand> command = command_from_x11_key(XLookupKeysym(&event.xkey, 0), ctrl);
    // When the key's first keysym maps to nothing, its second (shifted) keysym is tried.
    if (!command) command = command_from_x11_key(XLookupKeysym(&event.xkey, 1), ctrl);
    if (command) pressed(*command);
  }
}

}  // namespace imcalc
