#include "devices/glut_window.h"

#include <GL/glew.h>
// GLEW first: it must come before any other GL header.
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "devices/window_boxes.h"
#include "devices/x11_keys.h"
#include "platform/background_duties.h"
#include "platform/injected_fault.h"
#include "platform/pc_keys.h"

namespace imcalc {

namespace {

// The cursor and blinking characters are drawn on 8 successive refreshes of the background's
// interval, then left out on the next 8.
constexpr int blink_phase_ms = 8 * BackgroundDuties::refresh_interval_ms;

GlutWindow* active_window = nullptr;
std::function<void(std::exception_ptr)> window_failed;
// None while the program starts.
std::atomic<Requests*> lost_display_requests{nullptr};
// The process's one way out, for the ends that come before the program's threads run.
ProcessEnd* leave_process = nullptr;

// Xlib calls this on the thread that found the display connection broken (the server ended or
// went away), for any of the program's connections. While the program starts nothing can be
// pending, so the process ends at once. Later, returning would let Xlib run exit() while other
// threads still work, so the thread asks for the close and waits here for the orderly end,
// which ends the process. Printing needs no display.
int on_display_lost(Display* display) {
  Requests* requests = lost_display_requests.load();
  if (requests == nullptr) {
    std::fprintf(stderr, "imcalc: lost the connection to the display \"%s\" while starting\n",
                 DisplayString(display));
    leave_process->exit_now(1);
  }
  requests->request_close();
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// The windows this program made (the main window, the boxes), newest last: an X error that
// names one of them as gone means another client destroyed it.
std::array<std::atomic<unsigned long>, 8> own_windows{};
std::atomic<unsigned> own_window_count{0};
// A window of ours destroyed before the close could be asked for.
std::atomic<bool> window_destroyed{false};

void note_own_window(unsigned long window) {
  const unsigned slot = own_window_count.fetch_add(1) % own_windows.size();
  own_windows[slot].store(window);
}

bool own_window(unsigned long id) {
  return id != 0 && std::any_of(own_windows.begin(), own_windows.end(),
                                [id](const std::atomic<unsigned long>& own) { return own == id; });
}

// The GLX extension's first error code on the display, and its drawable errors' numbers in the
// GLX protocol (glxproto.h).
std::atomic<int> glx_error_base{-1};
constexpr int glx_bad_drawable = 2;
constexpr int glx_bad_current_drawable = 11;
constexpr int glx_bad_window = 12;

bool gone_window_error(const XErrorEvent& error) {
  if (error.error_code == BadWindow || error.error_code == BadDrawable) return true;
  const int glx = glx_error_base.load();
  return glx >= 0 && (error.error_code == glx + glx_bad_drawable ||
                      error.error_code == glx + glx_bad_current_drawable ||
                      error.error_code == glx + glx_bad_window);
}

// Xlib's default handler for a protocol error ends the process with exit(), under the threads
// that still run. A window of ours that another client destroyed is the window's close;
// anything else is said in one line, and the program goes on.
int on_x_error(Display* display, XErrorEvent* error) {
  if (gone_window_error(*error) && own_window(error->resourceid)) {
    if (Requests* requests = lost_display_requests.load()) {
      requests->request_close();
    } else {
      window_destroyed = true;
    }
    return 0;
  }
  char text[256] = "";
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "imcalc: the display refused a request (%d.%d): %s\n", error->request_code,
               error->minor_code, text);
  return 0;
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

void prepare_window_system(ProcessEnd& leave) {
  leave_process = &leave;
  // Mesa's software renderer would wake a pool of threads for each small draw of the cursor's
  // blink, which costs more than drawing it here; a choice made in the environment stands.
  setenv("LP_NUM_THREADS", "0", 0);
  XInitThreads();
  XSetIOErrorHandler(on_display_lost);
  XSetErrorHandler(on_x_error);
}

void display_loss_closes_program(Requests& requests) {
  lost_display_requests.store(&requests);
  if (window_destroyed) requests.request_close();
}

namespace {

// Tells the window manager how the current window may be sized and that it belongs to this
// program; a box is also marked as a dialog. A window with steps grows from width x height in
// whole multiples of it, as a terminal does in cells; one without keeps that size.
void describe_window(int width, int height, bool steps, bool dialog) {
  Display* display = glXGetCurrentDisplay();
  const Window window = glXGetCurrentDrawable();
  if (display == nullptr || window == 0) return;
  note_own_window(window);
  // freeglut's own hints (the position asked for with -geometry) are kept.
  XSizeHints* hints = XAllocSizeHints();
  if (hints != nullptr) {
    long supplied = 0;
    XGetWMNormalHints(display, window, hints, &supplied);
    // The picture is drawn at whole scales of this size: at any other the letters would be
    // uneven, and a box's clicks would miss its buttons.
    hints->flags |= PMinSize;
    hints->min_width = width;
    hints->min_height = height;
    if (steps) {
      hints->flags &= ~PMaxSize;
      hints->flags |= PBaseSize | PResizeInc;
      hints->base_width = hints->base_height = 0;
      hints->width_inc = width;
      hints->height_inc = height;
    } else {
      hints->flags |= PMaxSize;
      hints->max_width = width;
      hints->max_height = height;
    }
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

}  // namespace

void describe_current_window(int width, int height, bool dialog) {
  describe_window(width, height, false, dialog);
}

GlutWindow::GlutWindow(SharedScreen& screen, KeyInput& keys, WindowBoxes& boxes,
                       const Requests& requests)
    : screen_(screen),
      keys_(keys),
      boxes_(boxes),
      requests_(requests),
      wake_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      rgb_(picture_width_px * picture_height_px * 3) {}

GlutWindow::~GlutWindow() {
  if (active_window == this) active_window = nullptr;
  if (wake_fd_ >= 0) close(wake_fd_);
}

namespace {

bool blink_on_at(std::int64_t ms) {
  return ms / blink_phase_ms % 2 == 0;
}

bool any_blinking(const ScreenCells& cells) {
  return std::any_of(cells.begin(), cells.end(), [](const Cell& cell) { return cell.fg >= 16; });
}

}  // namespace

void GlutWindow::request_refresh() {
  if (requests_.close_requested() ||
      screen_.version() != shown_version_.load(std::memory_order_acquire)) {
    wake();
  }
}

void GlutWindow::wake() {
  if (wake_fd_ < 0) return;
  const std::uint64_t one = 1;
  // A full counter already wakes the loop; nothing is lost when the write fails.
  [[maybe_unused]] const ssize_t written = write(wake_fd_, &one, sizeof one);
}

namespace {

// ICCCM's window managers own the selection WM_Sn of their screen; EWMH's also name a window
// of theirs on the root.
bool window_manager_runs(Display* display) {
  const std::string selection = "WM_S" + std::to_string(DefaultScreen(display));
  if (XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) != None) {
    return true;
  }
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const bool named =
      XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                         &format, &items, &after, &data) == Success &&
      items == 1;
  if (data != nullptr) XFree(data);
  return named;
}

}  // namespace

namespace {

// What follows the last OPTION in the arguments that glutInit reads (and then takes out), as
// freeglut reads them; null where none is given.
const char* glut_argument(int argc, char** argv, const char* option) {
  const char* value = nullptr;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], option) == 0) value = argv[i + 1];
  }
  return value;
}

// freeglut takes the display from -display NAME before DISPLAY.
const char* display_name(int argc, char** argv) {
  const char* name = glut_argument(argc, argv, "-display");
  return name != nullptr ? name : std::getenv("DISPLAY");
}

std::string quoted(const char* name) {
  return std::string("\"") + (name != nullptr ? name : "") + "\"";
}

}  // namespace

DisplayCheck check_display(int argc, char** argv) {
  const char* name = display_name(argc, argv);
  if (name == nullptr || *name == '\0') return {"no display to open: DISPLAY is not set"};
  Display* display = XOpenDisplay(name);
  if (display == nullptr) return {"cannot open the display " + quoted(name)};
  DisplayCheck check;
  int error_base = 0;
  int event_base = 0;
  int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, None};
  if (glXQueryExtension(display, &error_base, &event_base) == False) {
    check.problem =
        "the display " + quoted(name) + " has no OpenGL (its X server lacks the GLX extension)";
  } else if (XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes)) {
    XFree(visual);
  } else {
    check.problem =
        "the display " + quoted(name) + " offers no double-buffered RGB visual for OpenGL";
  }
  check.window_manager = window_manager_runs(display);
  XCloseDisplay(display);
  return check;
}

namespace {

// freeglut's fatal errors end the process here, as one line of this program's own.
void on_glut_error(const char* format, va_list arguments) {
  char message[512];
  std::vsnprintf(message, sizeof message, format, arguments);
  std::fprintf(stderr, "imcalc: %s\n", message);
  leave_process->exit_now(1);
}

bool geometry_gives_size(const char* geometry) {
  if (geometry == nullptr) return false;
  int x = 0;
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
  return (XParseGeometry(geometry, &x, &y, &width, &height) & (WidthValue | HeightValue)) != 0;
}

// The Xft.dpi that the desktop set in the display's resources (xrdb), empty where none. Read on
// a connection of its own: freeglut's is not to be had before its window opens, and the size
// must be known by then.
std::string desktop_dpi(const char* display_name) {
  std::string dpi;
  Display* display = XOpenDisplay(display_name);
  if (display == nullptr) return dpi;
  if (const char* resources = XResourceManagerString(display)) {
    XrmInitialize();
    if (XrmDatabase database = XrmGetStringDatabase(resources)) {
      char* type = nullptr;
      XrmValue value{};
      if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr) {
        dpi.assign(value.addr, strnlen(value.addr, value.size));
      }
      XrmDestroyDatabase(database);
    }
  }
  XCloseDisplay(display);
  return dpi;
}

// A context that draws nothing would leave the window black for good: the program ends as it
// does for a display without GLX.
void check_gl(const char* display_name, GLenum glew_started) {
  std::string problem;
  if (glew_started != GLEW_OK) {
    problem = std::string("GLEW cannot start (") +
              reinterpret_cast<const char*>(glewGetErrorString(glew_started)) + ")";
  } else if (const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
             renderer == nullptr || *renderer == '\0') {
    problem = "its OpenGL context names no renderer";
  } else {
    return;
  }
  std::fprintf(stderr, "imcalc: the display %s gives no working OpenGL: %s\n",
               quoted(display_name).c_str(), problem.c_str());
  leave_process->exit_now(1);
}

int whole_number(std::string_view text) {
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc{} && end == text.data() + text.size() ? number : 0;
}

std::string_view trimmed(std::string_view text) {
  const auto space = [](char ch) { return ch == ' ' || ch == '\t'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

int opening_scale(std::string_view xft_dpi, const char* gdk_scale, int screen_width,
                  int screen_height) {
  int scale = gdk_scale != nullptr ? whole_number(gdk_scale) : 0;
  if (scale < 1) {
    scale = 1;
    xft_dpi = trimmed(xft_dpi);
    double dpi = 0;
    const auto [end, error] = std::from_chars(xft_dpi.data(), xft_dpi.data() + xft_dpi.size(), dpi);
    if (error == std::errc{} && end == xft_dpi.data() + xft_dpi.size() && std::isfinite(dpi)) {
      // Bounded before it becomes an int: the screen bounds it much lower below.
      scale = static_cast<int>(std::clamp(std::floor(dpi / 96), 1.0, 1000.0));
    }
  }
  const int fits =
      std::max(1, std::min(screen_width / picture_width_px, screen_height / picture_height_px));
  return std::min(scale, fits);
}

void GlutWindow::open(int& argc, char** argv, bool window_manager) {
  active_window = this;
  // Read before glutInit takes these arguments out.
  const char* named = display_name(argc, argv);
  const std::string display = named != nullptr ? named : "";
  const bool size_given = geometry_gives_size(glut_argument(argc, argv, "-geometry"));
  glutInitErrorFunc(on_glut_error);
  glutInit(&argc, argv);
  // freeglut leaves a window that no -geometry placed at -1, -1 for the window manager to
  // place; with none, that would put its top row and left column off the screen.
  if (!window_manager && glutGet(GLUT_INIT_WINDOW_X) < 0 && glutGet(GLUT_INIT_WINDOW_Y) < 0) {
    glutInitWindowPosition(0, 0);
  }
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE);
  // A size the user gave with -geometry stands; else a dense screen opens the window at its
  // scale.
  if (!size_given) {
    const int scale = opening_scale(desktop_dpi(display.c_str()), std::getenv("GDK_SCALE"),
                                    glutGet(GLUT_SCREEN_WIDTH), glutGet(GLUT_SCREEN_HEIGHT));
    glutInitWindowSize(picture_width_px * scale, picture_height_px * scale);
  }
  window_id_ = glutCreateWindow("Untitled");
  window_width_ = glutGet(GLUT_WINDOW_WIDTH);
  window_height_ = glutGet(GLUT_WINDOW_HEIGHT);
  int glx_errors = 0;
  int glx_events = 0;
  if (glXQueryExtension(glXGetCurrentDisplay(), &glx_errors, &glx_events)) {
    glx_error_base = glx_errors;
  }
  window_open_ = true;
  describe_window(picture_width_px, picture_height_px, true, false);
  check_gl(display.c_str(), glewInit());

  const Window window = glXGetCurrentDrawable();
  display_ = glXGetCurrentDisplay();
  x11_keys_ = std::make_unique<X11KeyReader>(DisplayString(display_), window);
  boxes_.attach(window_id_, window);
  boxes_.set_wake([this] { wake(); });

  glutDisplayFunc(on_display);
  glutReshapeFunc(on_reshape);
  glutKeyboardFunc(on_keyboard);
  glutSpecialFunc(on_special);
  glutCloseFunc(on_close);
}

void main_thread_failed(std::exception_ptr failure) noexcept {
  if (window_failed) window_failed(failure);
}

void GlutWindow::on_failure(std::function<void(std::exception_ptr)> failed) {
  window_failed = std::move(failed);
}

void GlutWindow::run() {
  // What the program printed before the window opened is shown at once.
  guarded([this] { refresh(); });
  // The loop sleeps until there is work: an X event on either connection, a wake from another
  // thread (a changed screen, a box, the close), or the blink's next phase while anything on
  // the screen blinks.
  for (;;) {
    guarded([this] { handle_work(); });
    glutMainLoopEvent();
    if (loop_ends()) break;
    guarded([this] { wait_for_work(); });
  }
  boxes_.set_wake(nullptr);
  boxes_.attach(0, 0);
  // Destroys the windows and any box, and closes freeglut's connection.
  glutExit();
  window_open_ = false;
  display_ = nullptr;
  x11_keys_.reset();
}

bool GlutWindow::loop_ends() const {
  // The orderly end may take a while (the pending sheet is printed): a window that no longer
  // answers must not stand on the screen meanwhile. A window closed with no box left has
  // nothing more to show.
  return requests_.close_requested() || (!window_open_ && !boxes_.showing());
}

void GlutWindow::handle_work() {
  inject_fault("window thread");
  // Only what the wait found ready is read: a wake for the blink costs no empty reads.
  if (woken_ && wake_fd_ >= 0) {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(wake_fd_, &count, sizeof count);
  }
  if (keys_ready_ || (x11_keys_ && x11_keys_->pending())) read_x11_keys(false);
  boxes_.poll();
  // A changed screen is shown at once rather than at the next pass, so an echo does not wait
  // for one; refresh draws nothing when the picture has not changed.
  refresh();
}

void GlutWindow::wait_for_work() {
  woken_ = keys_ready_ = true;
  // Events already read into Xlib's queues (by a reply awaited meanwhile) would not wake the
  // poll; what the program asked of the server goes out first.
  XFlush(display_);
  if (XEventsQueued(display_, QueuedAlready) > 0) return;
  if (x11_keys_ && x11_keys_->pending()) return;
  pollfd fds[3]{};
  nfds_t count = 0;
  fds[count++] = {ConnectionNumber(display_), POLLIN, 0};
  pollfd* wake = nullptr;
  pollfd* keys = nullptr;
  if (wake_fd_ >= 0) {
    wake = &fds[count];
    fds[count++] = {wake_fd_, POLLIN, 0};
  }
  if (x11_keys_ && x11_keys_->fd() >= 0) {
    keys = &fds[count];
    fds[count++] = {x11_keys_->fd(), POLLIN, 0};
  }
  const bool blinking =
      !picture_held() && ((picture_.cursor_shown && window_open_) || blinking_cells_);
  int timeout_ms = -1;
  if (blinking) {
    const std::int64_t now = clock_.now_ms();
    timeout_ms = static_cast<int>(blink_phase_ms - now % blink_phase_ms);
  }
  if (poll(fds, count, timeout_ms) < 0) return;
  woken_ = wake != nullptr && wake->revents != 0;
  keys_ready_ = keys != nullptr && keys->revents != 0;
}

bool GlutWindow::picture_held() const {
  return keys_.pause_held();
}

void GlutWindow::refresh() {
  if (picture_held()) return;
  ScreenPicture next = picture_;
  if (!picture_made_ || screen_.version() != cells_version_) {
    cells_version_ = screen_.read(next);
    blinking_cells_ = any_blinking(next.cells);
  }
  next.blink_on = blink_on_at(clock_.now_ms());
  // Only a changed picture is drawn, and only its changed cells made anew: at a prompt the
  // window draws no more than the cursor's blink.
  PixelRect fresh{0, 0, picture_width_px, picture_height_px};
  if (picture_made_) {
    const CellBlock cells = render_changes(picture_, next, rgb_);
    fresh = cells.empty()
                ? PixelRect{}
                : PixelRect{(cells.first_column - 1) * cell_width_px,
                            (cells.first_row - 1) * cell_height_px,
                            cells.last_column * cell_width_px, cells.last_row * cell_height_px};
  } else {
    render_picture(next, rgb_);
    picture_made_ = true;
  }
  picture_ = next;
  shown_version_.store(cells_version_, std::memory_order_release);
  if (fresh.empty()) return;
  unshown_ = unshown_.united(fresh);
  if (!window_open_) return;
  // A change shown at once as a part of the window (a blink is one cell) costs the software
  // renderer a sliver of a whole redraw; an expose or a new size still draws the whole.
  const int current = glutGetWindow();
  if (current != window_id_) glutSetWindow(window_id_);
  const bool shown =
      !whole_redraw_due_ && gl_picture_.present(rgb_, picture_width_px, picture_height_px, unshown_,
                                                window_width_, window_height_);
  if (current != window_id_ && current != 0) glutSetWindow(current);
  if (shown) {
    unshown_ = {};
  } else {
    glutPostWindowRedisplay(window_id_);
  }
}

void GlutWindow::read_x11_keys(bool sync) {
  if (!x11_keys_) return;
  x11_keys_->read(sync, [this](KeyCommand command) {
    // The box is modal: while it shows, the window takes no keys.
    if (!boxes_.showing()) keys_.press(command);
  });
}

void GlutWindow::on_display() {
  guarded([&] {
    GlutWindow& self = *active_window;
    if (self.whole_redraw_due_) {
      // Mesa's software renderer learns of a new window size at a swap: a frame drawn before
      // that one would keep the old size's framebuffer.
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      glutSwapBuffers();
    }
    // An expose, a restore or a new size draws the whole window; only new pixels go to GL.
    self.gl_picture_.draw(self.rgb_, picture_width_px, picture_height_px, self.unshown_,
                          self.window_width_, self.window_height_);
    self.unshown_ = {};
    self.whole_redraw_due_ = false;
    glutSwapBuffers();
  });
}

void GlutWindow::on_reshape(int width, int height) {
  guarded([&] {
    GlutWindow& self = *active_window;
    self.window_width_ = width;
    self.window_height_ = height;
    // Whatever the window showed is no longer where it was: until the whole is drawn anew, a
    // change is not shown as a part alone.
    self.whole_redraw_due_ = true;
    glutPostWindowRedisplay(self.window_id_);
  });
}

void GlutWindow::on_keyboard(unsigned char ch, int, int) {
  guarded([&] {
    GlutWindow& self = *active_window;
    self.read_x11_keys(true);
    // The box is modal: while it shows, the window takes no keys.
    if (self.boxes_.showing()) return;
    if (const std::optional<Key> key = key_from_glut_character(ch)) self.keys_.press(*key);
  });
}

void GlutWindow::on_special(int glut_key, int, int) {
  guarded([&] {
    GlutWindow& self = *active_window;
    self.read_x11_keys(true);
    if (self.boxes_.showing()) return;
    if (glut_key == GLUT_KEY_F4 && (glutGetModifiers() & GLUT_ACTIVE_ALT) != 0) {
      self.keys_.press(KeyCommand::alt_f4);
      return;
    }
    if (const std::optional<Key> key = key_from_glut_special(glut_key)) self.keys_.press(*key);
  });
}

void GlutWindow::on_close() {
  guarded([&] {
    GlutWindow& self = *active_window;
    // freeglut destroys the window after this; nothing may name it any more.
    self.window_open_ = false;
    self.boxes_.attach(0, 0);
    self.keys_.press(KeyCommand::close_button);
  });
}

}  // namespace imcalc
