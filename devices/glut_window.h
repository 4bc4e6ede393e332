#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/gl_picture.h"
#include "platform/backends.h"
#include "platform/key_input.h"
#include "platform/real_clock.h"
#include "platform/requests.h"
#include "platform/screen_picture.h"
#include "platform/shared_screen.h"

struct _XDisplay;  // Xlib's Display, kept out of this header

namespace imcalc {

class WindowBoxes;
class X11KeyReader;

// A key as freeglut's key callbacks report it, turned into the key the program reads; none
// for a key that gives the program nothing (a modifier alone, Num Lock).
std::optional<Key> key_from_glut_character(unsigned char ch);
std::optional<Key> key_from_glut_special(int glut_key);

// Makes Xlib safe for use from several threads (the sound library may open a connection of
// its own while the window opens). Until display_loss_closes_program, a lost display connection
// ends the process at once with exit code 1 and one line naming the display: nothing can be
// pending yet. A protocol error never ends the process: one that says a window of the
// program's is gone (another client destroyed it) is a close, any other is one line on
// standard error. Called first in main, before any thread but the signals' starts. `leave`
// ends the process for the failures that come before the program's threads run.
void prepare_window_system(ProcessEnd& leave);
// From now on a lost display connection is a close request: the threads that carry out the
// orderly end are about to run.
void display_loss_closes_program(Requests& requests);

// What main learns of the display before the window opens: what keeps the window from opening
// on the display that freeglut would open (-display NAME, else DISPLAY), in a few words that
// name it (none when it can open: the display answers and offers OpenGL), and whether a window
// manager places the windows there.
struct DisplayCheck {
  std::optional<std::string> problem;
  bool window_manager = false;
};
DisplayCheck check_display(int argc, char** argv);

// Main thread: what the window's work threw (a box that could not be made), which ends the
// program through the hook given to GlutWindow::on_failure.
void main_thread_failed(std::exception_ptr failure) noexcept;

// Main thread: runs `body` where an exception must not pass on (freeglut, which calls it, is
// C): what it throws goes to main_thread_failed.
template <class Body>
void guarded(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    main_thread_failed(std::current_exception());
  }
}

// Main thread: tells the window manager that the current window (a box) keeps its size of
// width x height and belongs to this program, and marks it as a dialog.
void describe_current_window(int width, int height, bool dialog);

// The scale at which the window opens where no -geometry gives its size. GDK_SCALE, where it
// is a whole number, is the user's own choice and stands (as it does for GTK's programs);
// else the desktop's Xft.dpi over 96, rounded down. Never more than the screen holds whole,
// and 1 at least, whatever the two say.
int opening_scale(std::string_view xft_dpi, const char* gdk_scale, int screen_width,
                  int screen_height);

// The program's window: the text screen drawn in 640 x 400 pixels, and the keyboard. At any
// other size the picture is drawn at the largest whole scale that fits, centred on black
// (place_picture); the window manager is asked to size it in whole multiples of 640 x 400. It
// runs on the main thread; only request_refresh may be called from another. Once a close is
// requested it takes its windows off the screen at once, while the orderly end runs.
class GlutWindow {
 public:
  GlutWindow(SharedScreen& screen, KeyInput& keys, WindowBoxes& boxes, const Requests& requests);
  ~GlutWindow();
  GlutWindow(const GlutWindow&) = delete;
  GlutWindow& operator=(const GlutWindow&) = delete;

  // Any thread: the main thread is woken when the screen has changed since it last drew.
  void request_refresh();
  // Any thread: the main thread is to look at once for work (a box, a changed screen).
  void wake();

  // Main thread, before the program's threads start: opens the window titled "Untitled", at the
  // top left of the screen where no window manager places it and no -geometry does, at the
  // dense screen's scale (opening_scale) where no -geometry gives its size. A fatal error of
  // freeglut's, or a GL that cannot draw (GLEW cannot start, no renderer), ends the process with
  // exit code 1 and one line on standard error.
  void open(int& argc, char** argv, bool window_manager);
  // Main thread: runs the event loop. Returns only when the loop has ended (the window was
  // closed, or a close was requested).
  void run();
  // What the main thread does with a failure of the window's own; by default, nothing.
  void on_failure(std::function<void(std::exception_ptr)> failed);

 private:
  static void on_display();
  static void on_reshape(int width, int height);
  static void on_keyboard(unsigned char ch, int x, int y);
  static void on_special(int key, int x, int y);
  static void on_close();

  // While the pause hold is on, the picture is not refreshed: it stands still, blink and all.
  bool picture_held() const;
  void refresh();
  void read_x11_keys(bool sync);
  void handle_work();
  void wait_for_work();
  bool loop_ends() const;

  SharedScreen& screen_;
  KeyInput& keys_;
  WindowBoxes& boxes_;
  const Requests& requests_;
  // Main thread: the blink's time.
  RealClock clock_;
  // The screen's version that the window last drew, for request_refresh.
  std::atomic<std::uint64_t> shown_version_{~std::uint64_t{0}};
  // Other threads write here to wake the main thread from its wait.
  int wake_fd_ = -1;
  // What the last wait found ready: the wake, the key reader's connection.
  bool woken_ = true;
  bool keys_ready_ = true;
  _XDisplay* display_ = nullptr;
  int window_id_ = 0;
  bool window_open_ = false;
  int window_width_ = picture_width_px;
  int window_height_ = picture_height_px;
  // The picture drawn (or about to be), its pixels, and those not yet on the screen.
  ScreenPicture picture_{};
  bool picture_made_ = false;
  std::uint64_t cells_version_ = 0;
  // Whether any cell of the picture blinks, so that the blink's phases must be drawn.
  bool blinking_cells_ = false;
  std::vector<std::uint8_t> rgb_;
  PixelRect unshown_{};
  // Set by a new size until the whole window has been drawn for it.
  bool whole_redraw_due_ = false;
  GlPicture gl_picture_;
  std::unique_ptr<X11KeyReader> x11_keys_;
};

}  // namespace imcalc
