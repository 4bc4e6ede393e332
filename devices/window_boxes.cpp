#include "devices/window_boxes.h"

#include <GL/glew.h>
// GLEW first: it must come before any other GL header.
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <utility>

#include "devices/glut_window.h"
#include "platform/font_8x16.h"
#include "platform/screen_picture.h"
#include "platform/wait_until.h"

namespace imcalc {

namespace {

constexpr int margin_px = 16;
constexpr int line_px = 16;
constexpr int button_width_px = BoxLayout::button_width_px;
constexpr int button_height_px = BoxLayout::button_height_px;
constexpr int button_gap_px = 12;
constexpr int min_width_px = 200;
// What a window manager's title bar gives a character of the caption, and its icon and buttons
// beside it: a box at least that wide shows its whole caption (where the error's number
// stands).
constexpr int caption_char_px = 10;
constexpr int title_bar_buttons_px = 128;
constexpr std::uint32_t face_colour = 0xF0F0F0;
constexpr std::uint32_t text_colour = 0x000000;
constexpr std::uint32_t button_colour = 0xE1E1E1;
constexpr std::uint32_t border_colour = 0xADADAD;
constexpr std::uint32_t focus_colour = 0x0078D7;

WindowBoxes* active_boxes = nullptr;

struct Canvas {
  std::vector<std::uint8_t>& rgb;
  int width;
  int height;

  void fill(int x0, int y0, int w, int h, std::uint32_t colour) {
    for (int y = std::max(0, y0); y < std::min(height, y0 + h); ++y) {
      for (int x = std::max(0, x0); x < std::min(width, x0 + w); ++x) {
        put_rgb_pixel(rgb, width, x, y, colour);
      }
    }
  }
  void frame(int x0, int y0, int w, int h, int thickness, std::uint32_t colour) {
    fill(x0, y0, w, thickness, colour);
    fill(x0, y0 + h - thickness, w, thickness, colour);
    fill(x0, y0, thickness, h, colour);
    fill(x0 + w - thickness, y0, thickness, h, colour);
  }
  void text(int x0, int y0, std::string_view text, std::uint32_t colour) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const Glyph& glyph = glyph_8x16(static_cast<std::uint8_t>(text[i]));
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
          if ((glyph[static_cast<std::size_t>(y)] >> (7 - x)) & 1) {
            fill(x0 + static_cast<int>(i) * 8 + x, y0 + y, 1, 1, colour);
          }
        }
      }
    }
  }
};

}  // namespace

int BoxLayout::button_at(int x, int y) const {
  if (y < buttons_y || y >= buttons_y + button_height_px) return -1;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (x >= buttons[i].x && x < buttons[i].x + button_width_px) return static_cast<int>(i);
  }
  return -1;
}

BoxLayout lay_out_box(BoxKind kind, std::string_view caption, std::string_view text) {
  BoxLayout box;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    box.lines.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::size_t longest = 0;
  for (const std::string& line : box.lines) longest = std::max(longest, line.size());

  if (kind == BoxKind::yes_no) {
    box.buttons = {{BoxButton::yes, "Yes", 0}, {BoxButton::no, "No", 0}};
  } else {
    box.buttons = {{BoxButton::ok, "OK", 0}};
  }
  const int row_width =
      static_cast<int>(box.buttons.size()) * (button_width_px + button_gap_px) - button_gap_px;
  const int caption_width =
      caption.empty() ? 0
                      : static_cast<int>(caption.size()) * caption_char_px + title_bar_buttons_px;
  box.width = std::max({min_width_px, caption_width, 2 * margin_px + static_cast<int>(longest) * 8,
                        2 * margin_px + row_width});
  box.buttons_y = margin_px + static_cast<int>(box.lines.size()) * line_px + margin_px;
  box.height = box.buttons_y + button_height_px + margin_px;
  for (std::size_t i = 0; i < box.buttons.size(); ++i) {
    box.buttons[i].x =
        (box.width - row_width) / 2 + static_cast<int>(i) * (button_width_px + button_gap_px);
  }
  return box;
}

BoxButton WindowBoxes::show(BoxKind kind, std::string_view caption, std::string_view text) {
  {
    const std::lock_guard guard(lock_);
    kind_ = kind;
    caption_ = caption;
    text_ = text;
    state_ = State::asked;
    if (wake_) wake_();
  }
  // The answer and a stop both ring the requests' doorbell; the thread sleeps until then.
  wait_until(clock_, requests_.doorbell(), [this] {
    const std::lock_guard guard(lock_);
    return state_ == State::answered || requests_.stop_requested();
  });
  const std::lock_guard guard(lock_);
  if (state_ == State::answered) {
    state_ = State::idle;
    return answer_;
  }
  state_ = State::abandoned;
  if (wake_) wake_();
  return kind == BoxKind::ok ? BoxButton::ok : BoxButton::no;
}

void WindowBoxes::attach(int owner_window_id, unsigned long owner_x_window) {
  active_boxes = this;
  owner_id_ = owner_window_id;
  owner_x_window_ = owner_x_window;
}

void WindowBoxes::set_wake(std::function<void()> wake) {
  std::lock_guard guard(lock_);
  wake_ = std::move(wake);
}

void WindowBoxes::poll() {
  bool open = false;
  bool close = false;
  {
    std::lock_guard guard(lock_);
    if (state_ == State::asked && box_id_ == 0) {
      box_kind_ = kind_;
      box_caption_ = caption_;
      box_text_ = text_;
      state_ = State::open;
      open = true;
    } else if (state_ != State::open && box_id_ != 0) {
      close = true;
    }
  }
  drop_close_requests();
  // The windows are made and destroyed outside the lock: should the display be lost there,
  // this thread stays in Xlib for good, and the program thread must still see its stop.
  if (open) {
    open_box();
  } else if (close) {
    close_box();
  }
}

void WindowBoxes::open_box() {
  layout_ = lay_out_box(box_kind_, box_caption_, box_text_);
  const int width = layout_.width;
  const int height = layout_.height;
  focus_ = 0;
  pressed_ = -1;
  rgb_.assign(static_cast<std::size_t>(width) * height * 3, 0);
  gl_picture_ = std::make_unique<GlPicture>();

  // Centred over the program's window.
  int x = -1;
  int y = -1;
  if (owner_id_ != 0) {
    glutSetWindow(owner_id_);
    x = std::max(0, glutGet(GLUT_WINDOW_X) + (glutGet(GLUT_WINDOW_WIDTH) - width) / 2);
    y = std::max(0, glutGet(GLUT_WINDOW_Y) + (glutGet(GLUT_WINDOW_HEIGHT) - height) / 2);
  }
  glutInitWindowPosition(x, y);
  glutInitWindowSize(width, height);
  box_id_ = glutCreateWindow(box_caption_.c_str());
  describe_current_window(width, height, true);
  box_x_window_ = glXGetCurrentDrawable();
  if (owner_x_window_ != 0) {
    XSetTransientForHint(glXGetCurrentDisplay(), box_x_window_, owner_x_window_);
  }
  if (box_kind_ == BoxKind::yes_no) offer_no_close(glXGetCurrentDisplay(), box_x_window_);
  glutDisplayFunc(on_display);
  glutKeyboardFunc(on_keyboard);
  glutMouseFunc(on_mouse);
  glutCloseFunc(on_close);
  glutInitWindowPosition(-1, -1);
}

namespace {

// The Motif hints that window managers read for a window's functions and decorations.
struct MotifWmHints {
  unsigned long flags;
  unsigned long functions;
  unsigned long decorations;
  long input_mode;
  unsigned long status;
};
constexpr unsigned long motif_hints_functions = 1;
constexpr unsigned long motif_hints_decorations = 2;
constexpr unsigned long motif_function_move = 4;
constexpr unsigned long motif_decoration_border = 2;
constexpr unsigned long motif_decoration_title = 8;

// A window manager's request to close the box.
Bool is_close_request(Display* display, XEvent* event, XPointer box) {
  static const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  return event->type == ClientMessage &&
         event->xclient.window == *reinterpret_cast<unsigned long*>(box) &&
         static_cast<Atom>(event->xclient.data.l[0]) == delete_window;
}

}  // namespace

// A Yes/No box has no Cancel: it may be moved, and nothing else, so a window manager offers no
// close button, menu or resize for it.
void WindowBoxes::offer_no_close(Display* display, unsigned long window) {
  const Atom hints_atom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  MotifWmHints hints{motif_hints_functions | motif_hints_decorations, motif_function_move,
                     motif_decoration_border | motif_decoration_title, 0, 0};
  XChangeProperty(display, window, hints_atom, hints_atom, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&hints), 5);
  XFlush(display);
}

void WindowBoxes::drop_close_requests() {
  // WM_DELETE_WINDOW stays among the box's protocols (without it a window manager may kill
  // the whole connection instead), but it is no answer: it is taken from the queue before
  // freeglut, which would destroy the box, sees it.
  if (box_id_ == 0 || box_kind_ != BoxKind::yes_no) return;
  Display* display = glXGetCurrentDisplay();
  if (display == nullptr) return;
  XEvent event;
  while (XCheckIfEvent(display, &event, is_close_request,
                       reinterpret_cast<XPointer>(&box_x_window_))) {
  }
}

void WindowBoxes::close_box() {
  const int id = box_id_;
  // Cleared first: freeglut calls the close callback for this destruction too.
  box_id_ = 0;
  glutDestroyWindow(id);
  if (owner_id_ != 0) glutSetWindow(owner_id_);
}

void WindowBoxes::answer(BoxButton button) {
  bool answered = false;
  {
    std::lock_guard guard(lock_);
    if (state_ == State::open) {
      answer_ = button;
      state_ = State::answered;
      answered = true;
    }
  }
  if (answered) requests_.doorbell().ring();
  if (box_id_ != 0) close_box();
}

void WindowBoxes::draw() {
  Canvas canvas{rgb_, layout_.width, layout_.height};
  canvas.fill(0, 0, layout_.width, layout_.height, face_colour);
  for (std::size_t i = 0; i < layout_.lines.size(); ++i) {
    canvas.text(margin_px, margin_px + static_cast<int>(i) * line_px, layout_.lines[i],
                text_colour);
  }
  for (std::size_t i = 0; i < layout_.buttons.size(); ++i) {
    const BoxLayout::Button& b = layout_.buttons[i];
    const bool focused = static_cast<int>(i) == focus_;
    canvas.fill(b.x, layout_.buttons_y, button_width_px, button_height_px, button_colour);
    canvas.frame(b.x, layout_.buttons_y, button_width_px, button_height_px, focused ? 2 : 1,
                 focused ? focus_colour : border_colour);
    const int label_width = static_cast<int>(std::string_view(b.label).size()) * 8;
    canvas.text(b.x + (button_width_px - label_width) / 2,
                layout_.buttons_y + (button_height_px - line_px) / 2, b.label, text_colour);
  }
}

void WindowBoxes::on_display() {
  guarded([&] {
    WindowBoxes& self = *active_boxes;
    if (self.box_id_ == 0 || glutGetWindow() != self.box_id_) return;
    self.draw();
    self.gl_picture_->draw(self.rgb_, self.layout_.width, self.layout_.height,
                           PixelRect{0, 0, self.layout_.width, self.layout_.height},
                           glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT));
    glutSwapBuffers();
  });
}

void WindowBoxes::on_keyboard(unsigned char ch, int, int) {
  guarded([&] {
    WindowBoxes& self = *active_boxes;
    if (self.box_id_ == 0) return;
    const bool yes_no = self.layout_.buttons.size() == 2;
    if (yes_no && (ch == 'y' || ch == 'Y')) {
      self.answer(BoxButton::yes);
    } else if (yes_no && (ch == 'n' || ch == 'N')) {
      self.answer(BoxButton::no);
    } else if (ch == '\t') {
      self.focus_ = (self.focus_ + 1) % static_cast<int>(self.layout_.buttons.size());
      glutPostRedisplay();
    } else if (ch == '\r' || ch == ' ') {
      self.answer(self.layout_.buttons[static_cast<std::size_t>(self.focus_)].button);
    }
  });
}

void WindowBoxes::on_mouse(int button, int state, int x, int y) {
  guarded([&] {
    WindowBoxes& self = *active_boxes;
    if (self.box_id_ == 0 || button != GLUT_LEFT_BUTTON) return;
    const int hit = self.layout_.button_at(x, y);
    if (state == GLUT_DOWN) {
      self.pressed_ = hit;
      if (hit >= 0) {
        self.focus_ = hit;
        glutPostRedisplay();
      }
    } else {
      const int pressed = self.pressed_;
      self.pressed_ = -1;
      // A click counts where it began and ended on the same button.
      if (pressed >= 0 && pressed == hit) {
        self.answer(self.layout_.buttons[static_cast<std::size_t>(hit)].button);
      }
    }
  });
}

void WindowBoxes::on_close() {
  guarded([&] {
    WindowBoxes& self = *active_boxes;
    if (self.box_id_ == 0 || glutGetWindow() != self.box_id_) return;
    // The window manager closed the box, and freeglut destroys it. A critical box's close is
    // its OK; a Yes/No box answers only Yes or No, so the same question is asked anew.
    self.box_id_ = 0;
    if (self.box_kind_ == BoxKind::ok) {
      self.answer(BoxButton::ok);
      return;
    }
    const std::lock_guard guard(self.lock_);
    if (self.state_ == State::open) self.state_ = State::asked;
    if (self.wake_) self.wake_();
  });
}

}  // namespace imcalc
