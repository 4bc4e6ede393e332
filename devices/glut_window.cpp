#include "devices/glut_window.h"

#include <GL/glew.h>
// GLEW first: it must come before any other GL header.
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "devices/window_boxes.h"
#include "devices/x11_keys.h"
#include "platform/pc_keys.h"

namespace imcalc {

namespace {

// The event loop looks for refresh requests and boxes this often; the refresh itself comes
// about every 16 ms from the background thread.
constexpr unsigned poll_interval_ms = 4;
// The cursor and blinking characters are drawn on this many refreshes, then left out on as many.
constexpr long blink_refreshes = 8;

GlutWindow* active_window = nullptr;
// Set once, before any thread starts.
Requests* lost_display_requests = nullptr;

// Xlib calls this on the thread that found the display connection broken (the server ended or
// went away), for any of the program's connections. Returning would let Xlib run exit() while
// other threads still work, so the thread asks for the close and waits here for the orderly
// end, which ends the process. Printing needs no display.
int on_display_lost(Display*) {
  if (lost_display_requests != nullptr) lost_display_requests->request_close();
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

char program_instance[] = "imcalc";
char program_class[] = "Imcalc";

}  // namespace

std::optional<Key> key_from_glut_character(unsigned char ch) {
  // X11 gives Delete the character 127; the program reads it as the PC's Delete key.
  if (ch == 127) return Key::scan(pc_scan_code("Delete"));
  return Key::character(ch);
}

std::optional<Key> key_from_glut_special(int glut_key) {
  struct GlutKey {
    int glut_key;
    std::uint8_t scan_code;
  };
  static constexpr GlutKey glut_keys[] = {
      {GLUT_KEY_F1, pc_scan_code("F1")},          {GLUT_KEY_F2, pc_scan_code("F2")},
      {GLUT_KEY_F3, pc_scan_code("F3")},          {GLUT_KEY_F4, pc_scan_code("F4")},
      {GLUT_KEY_F5, pc_scan_code("F5")},          {GLUT_KEY_F6, pc_scan_code("F6")},
      {GLUT_KEY_F7, pc_scan_code("F7")},          {GLUT_KEY_F8, pc_scan_code("F8")},
      {GLUT_KEY_F9, pc_scan_code("F9")},          {GLUT_KEY_F10, pc_scan_code("F10")},
      {GLUT_KEY_F11, pc_scan_code("F11")},        {GLUT_KEY_F12, pc_scan_code("F12")},
      {GLUT_KEY_HOME, pc_scan_code("Home")},      {GLUT_KEY_UP, pc_scan_code("Up")},
      {GLUT_KEY_PAGE_UP, pc_scan_code("PageUp")}, {GLUT_KEY_LEFT, pc_scan_code("Left")},
      {GLUT_KEY_RIGHT, pc_scan_code("Right")},    {GLUT_KEY_END, pc_scan_code("End")},
      {GLUT_KEY_DOWN, pc_scan_code("Down")},      {GLUT_KEY_PAGE_DOWN, pc_scan_code("PageDown")},
      {GLUT_KEY_INSERT, pc_scan_code("Insert")},  {GLUT_KEY_DELETE, pc_scan_code("Delete")},
  };
  for (const GlutKey& key : glut_keys) {
    if (key.glut_key == glut_key) return Key::scan(key.scan_code);
  }
  return std::nullopt;
}

void prepare_window_system(Requests& requests) {
  XInitThreads();
  lost_display_requests = &requests;
  XSetIOErrorHandler(on_display_lost);
}

void describe_current_window(int width, int height, bool dialog) {
  Display* display = glXGetCurrentDisplay();
  const Window window = glXGetCurrentDrawable();
  if (display == nullptr || window == 0) return;
  // freeglut's own hints (the position asked for with -geometry) are kept.
  XSizeHints* hints = XAllocSizeHints();
  if (hints != nullptr) {
    long supplied = 0;
    XGetWMNormalHints(display, window, hints, &supplied);
    // The picture is drawn for this size: at any other the letters would be garbled, and a
    // box's clicks would miss its buttons.
    hints->flags |= PMinSize | PMaxSize;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
  }
  XClassHint class_hint{program_instance, program_class};
  XSetClassHint(display, window, &class_hint);
  if (dialog) {
    const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const Atom dialog_type = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(display, window, type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dialog_type), 1);
  }
  XFlush(display);
}

GlutWindow::GlutWindow(SharedScreen& screen, KeyInput& keys, WindowBoxes& boxes,
                       const Requests& requests)
    : screen_(screen),
      keys_(keys),
      boxes_(boxes),
      requests_(requests),
      rgb_(picture_width_px * picture_height_px * 3) {}

GlutWindow::~GlutWindow() {
  if (active_window == this) active_window = nullptr;
}

void GlutWindow::run(int& argc, char** argv) {
  active_window = this;
  glutInit(&argc, argv);
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE);
  glutInitWindowSize(picture_width_px, picture_height_px);
  window_id_ = glutCreateWindow("Untitled");
  window_open_ = true;
  describe_current_window(picture_width_px, picture_height_px, false);
  glewInit();

  const Window window = glXGetCurrentDrawable();
  x11_keys_ = std::make_unique<X11KeyReader>(DisplayString(glXGetCurrentDisplay()), window);
  boxes_.attach(window_id_, window);

  glutDisplayFunc(on_display);
  glutReshapeFunc(on_reshape);
  glutKeyboardFunc(on_keyboard);
  glutSpecialFunc(on_special);
  glutCloseFunc(on_close);
  // What the program printed before the window opened is shown at once.
  refresh();
  glutTimerFunc(poll_interval_ms, on_timer, 0);
  glutMainLoop();
  // freeglut has destroyed its windows and closed its connection.
  window_open_ = false;
  x11_keys_.reset();
}

void GlutWindow::refresh() {
  ScreenPicture next = picture_;
  if (!picture_made_ || screen_.version() != cells_version_) {
    cells_version_ = screen_.read(next.cells);
  }
  next.cursor_row = screen_.cursor_row();
  next.cursor_column = screen_.cursor_column();
  next.cursor_shown = screen_.cursor_shown();
  next.blink_on = (refresh_count_ / blink_refreshes) % 2 == 0;
  // Only a changed picture is drawn, and only its changed rows made anew: at a prompt the
  // window draws no more than the cursor's blink.
  RowRange rows{1, screen_rows};
  if (picture_made_) {
    rows = render_changes(picture_, next, rgb_);
  } else {
    render_picture(next, rgb_);
    picture_made_ = true;
  }
  picture_ = next;
  if (rows.empty()) return;
  const int first_px = (rows.first - 1) * cell_height_px;
  const int end_px = rows.last * cell_height_px;
  if (upload_first_px_ < upload_end_px_) {
    upload_first_px_ = std::min(upload_first_px_, first_px);
    upload_end_px_ = std::max(upload_end_px_, end_px);
  } else {
    upload_first_px_ = first_px;
    upload_end_px_ = end_px;
  }
  if (window_open_) glutPostWindowRedisplay(window_id_);
}

void GlutWindow::read_x11_keys(bool sync) {
  if (!x11_keys_) return;
  x11_keys_->read(sync, [this](KeyCommand command) {
    // The box is modal: while it shows, the window takes no keys.
    if (!boxes_.showing()) keys_.press(command);
  });
}

void GlutWindow::on_display() {
  GlutWindow& self = *active_window;
  // An expose or a restore draws the picture as it stands; only new rows go to GL.
  self.gl_picture_.draw_changed(self.rgb_, picture_width_px, picture_height_px,
                                self.upload_first_px_, self.upload_end_px_, self.window_width_,
                                self.window_height_);
  self.upload_first_px_ = self.upload_end_px_ = 0;
  glutSwapBuffers();
}

void GlutWindow::on_reshape(int width, int height) {
  active_window->window_width_ = width;
  active_window->window_height_ = height;
}

void GlutWindow::on_keyboard(unsigned char ch, int, int) {
  GlutWindow& self = *active_window;
  self.read_x11_keys(true);
  // The box is modal: while it shows, the window takes no keys.
  if (self.boxes_.showing()) return;
  if (const std::optional<Key> key = key_from_glut_character(ch)) self.keys_.press(*key);
}

void GlutWindow::on_special(int glut_key, int, int) {
  GlutWindow& self = *active_window;
  self.read_x11_keys(true);
  if (self.boxes_.showing()) return;
  if (glut_key == GLUT_KEY_F4 && (glutGetModifiers() & GLUT_ACTIVE_ALT) != 0) {
    self.keys_.press(KeyCommand::alt_f4);
    return;
  }
  if (const std::optional<Key> key = key_from_glut_special(glut_key)) self.keys_.press(*key);
}

void GlutWindow::on_close() {
  GlutWindow& self = *active_window;
  // freeglut destroys the window after this; nothing may name it any more.
  self.window_open_ = false;
  self.boxes_.attach(0, 0);
  self.keys_.press(KeyCommand::close_button);
}

void GlutWindow::on_timer(int) {
  GlutWindow& self = *active_window;
  if (self.requests_.close_requested()) {
    // The orderly end may take a while (the pending sheet is printed): a window that no
    // longer answers must not stand on the screen meanwhile. Leaving the loop destroys the
    // window and any box.
    glutLeaveMainLoop();
    return;
  }
  self.read_x11_keys(false);
  self.boxes_.poll();
  // The background's refresh passes keep the blink's time; a changed screen is shown at
  // once rather than at the next pass, so an echo does not wait for one.
  const bool pass = self.refresh_wanted_.exchange(false, std::memory_order_acq_rel);
  if (pass) ++self.refresh_count_;
  if (!self.keys_.pause_held() && (pass || self.screen_.version() != self.cells_version_)) {
    self.refresh();
  }
  glutTimerFunc(poll_interval_ms, on_timer, 0);
}

}  // namespace imcalc
