#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "devices/gl_picture.h"
#include "platform/backends.h"
#include "platform/real_clock.h"
#include "platform/requests.h"

struct _XDisplay;  // Xlib's Display, kept out of this header

namespace imcalc {

// Where everything of an error box lies, in pixels from its top left corner.
struct BoxLayout {
  struct Button {
    BoxButton button;
    const char* label;
    int x;
  };
  static constexpr int button_width_px = 72;
  static constexpr int button_height_px = 24;

  int width = 0;
  int height = 0;
  std::vector<std::string> lines;
  std::vector<Button> buttons;
  int buttons_y = 0;

  // The index of the button at (x, y), or -1 where there is none.
  int button_at(int x, int y) const;
};

// The box of `kind` showing `text`, a line for each part between newlines: wide enough for
// its longest line, its buttons, and `caption` in a window manager's title bar, with the
// buttons centred in a row below the text.
BoxLayout lay_out_box(BoxKind kind, std::string_view caption, std::string_view text);

// The runtime's error boxes as a small window of their own, on top of the program's window:
// the caption as its title, the text, and Yes and No (or OK), answered by mouse or keyboard.
// A Yes/No box answers to those two alone: its close is not offered, and a close that comes
// all the same is no answer.
// The program thread asks for a box and waits; the main thread's event loop runs it.
class WindowBoxes : public MessageBoxes {
 public:
  explicit WindowBoxes(Requests& requests) : requests_(requests) {}
  WindowBoxes(const WindowBoxes&) = delete;
  WindowBoxes& operator=(const WindowBoxes&) = delete;

  // Program thread. Waits until a button is pressed. A stop of the program closes the box
  // unanswered: No, or OK for a critical box.
  BoxButton show(BoxKind kind, std::string_view caption, std::string_view text) override;

  // Main thread. The window that owns the boxes (0 once it is gone).
  void attach(int owner_window_id, unsigned long owner_x_window);
  // Main thread: how the program thread wakes the main thread's loop when a box is asked for
  // or given up (none: not woken).
  void set_wake(std::function<void()> wake);
  // Main thread, when woken: opens the box asked for, closes one no longer wanted.
  void poll();
  // Main thread: a box is open, so the program's window takes no keys.
  bool showing() const { return box_id_ != 0; }

 private:
  enum class State { idle, asked, open, answered, abandoned };

  static void on_display();
  static void on_keyboard(unsigned char ch, int x, int y);
  static void on_mouse(int button, int state, int x, int y);
  static void on_close();

  void open_box();
  void close_box();
  static void offer_no_close(_XDisplay* display, unsigned long window);
  void drop_close_requests();
  void answer(BoxButton button);
  void draw();

  Requests& requests_;
  RealClock clock_;
  std::mutex lock_;
  // Guarded by lock_: the handshake between the program thread and the main thread.
  State state_ = State::idle;
  BoxKind kind_ = BoxKind::ok;
  std::string caption_;
  std::string text_;
  BoxButton answer_ = BoxButton::ok;
  std::function<void()> wake_;

  // Main thread only: the box being shown, copied from the request above.
  BoxKind box_kind_ = BoxKind::ok;
  std::string box_caption_;
  std::string box_text_;
  int owner_id_ = 0;
  unsigned long owner_x_window_ = 0;
  int box_id_ = 0;
  unsigned long box_x_window_ = 0;
  BoxLayout layout_;
  int focus_ = 0;
  int pressed_ = -1;
  std::vector<std::uint8_t> rgb_;
  std::unique_ptr<GlPicture> gl_picture_;
};

}  // namespace imcalc
