/*
 * Checks how keys reach the program: freeglut character and special-key codes become Key values,
 * an X11 keysym with or without Ctrl becomes a KeyCommand or none, and an exception thrown inside
 * guarded is handed to the window's failure hook. The key tests are tables of cases run through
 * one loop each; the failure test builds a GlutWindow on its shared Requests, KeyBuffer, KeyInput,
 * SharedScreen and WindowBoxes before setting the hook.
 */
#include <GL/freeglut.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>

#include "devices/glut_window.h"
#include "devices/window_boxes.h"
#include "devices/x11_keys.h"

namespace imcalc {
namespace {

// Every byte, including control codes such as 13, 8, 9, 27 and the high byte 0xE9, must stay a
// character key with the same code; only 127 becomes Key::scan(83), the same scan code that
// GLUT_KEY_DELETE gives in the next test.
TEST(WindowKeys, CharactersKeepTheirCodeButDelete) {
  const std::pair<unsigned char, Key> cases[] = {
      {'a', Key::character('a')}, {13, Key::character(13)},     {8, Key::character(8)},
      {9, Key::character(9)},     {27, Key::character(27)},     {7, Key::character(7)},
      {1, Key::character(1)},     {0xE9, Key::character(0xE9)}, {127, Key::scan(83)},
  };
  for (const auto& [ch, key] : cases) EXPECT_EQ(key_from_glut_character(ch), key) << int{ch};
}

TEST(WindowKeys, SpecialKeysGiveThePcScanCodes) {
  const std::pair<int, int> cases[] = {
      {GLUT_KEY_F1, 59},      {GLUT_KEY_F10, 68},    {GLUT_KEY_F11, 133},
      {GLUT_KEY_F12, 134},    {GLUT_KEY_HOME, 71},   {GLUT_KEY_UP, 72},
      {GLUT_KEY_PAGE_UP, 73}, {GLUT_KEY_LEFT, 75},   {GLUT_KEY_RIGHT, 77},
      {GLUT_KEY_END, 79},     {GLUT_KEY_DOWN, 80},   {GLUT_KEY_PAGE_DOWN, 81},
      {GLUT_KEY_INSERT, 82},  {GLUT_KEY_DELETE, 83},
  };
  for (const auto& [glut_key, scan] : cases) {
    EXPECT_EQ(key_from_glut_special(glut_key), Key::scan(static_cast<std::uint8_t>(scan)))
        << glut_key;
  }
  // Modifier and lock keys on their own must map to no key at all.
  for (int modifier : {GLUT_KEY_SHIFT_L, GLUT_KEY_CTRL_R, GLUT_KEY_ALT_L, GLUT_KEY_NUM_LOCK}) {
    EXPECT_EQ(key_from_glut_special(modifier), std::nullopt) << modifier;
  }
}

TEST(WindowKeys, X11KeysThatHoldOrEndTheProgram) {
  struct Case {
    unsigned long keysym;
    bool ctrl;
    std::optional<KeyCommand> command;
  };
  // Pause gives pause alone and ctrl_break with Ctrl, as Break does with Ctrl; Num Lock and Scroll
  // Lock give a command only with Ctrl, and an ordinary letter gives none even with Ctrl.
  const Case cases[] = {
      {XK_Pause, false, KeyCommand::pause},
      {XK_Pause, true, KeyCommand::ctrl_break},
      {XK_Break, true, KeyCommand::ctrl_break},
      {XK_Num_Lock, true, KeyCommand::ctrl_num_lock},
      {XK_Num_Lock, false, std::nullopt},
      {XK_Scroll_Lock, true, KeyCommand::ctrl_scroll_lock},
      {XK_Scroll_Lock, false, std::nullopt},
      {XK_a, true, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(command_from_x11_key(c.keysym, c.ctrl), c.command) << c.keysym << " " << c.ctrl;
  }
}

// What the window's work throws on the main thread (called by freeglut, which is C) reaches the
// window's failure hook, which ends the program in order, instead of unwinding into freeglut.
TEST(WindowFailures, AThrowInTheWindowsWorkReachesItsHook) {
  Requests requests;
  KeyBuffer buffer;
  KeyInput keys{buffer, requests};
  SharedScreen screen;
  WindowBoxes boxes{requests};
  GlutWindow window{screen, keys, boxes, requests};
  std::exception_ptr handed_on;
  window.on_failure([&](std::exception_ptr failure) { handed_on = failure; });
  // guarded is called directly, not from a freeglut callback; the assertions need the throw to end
  // up in handed_on through the hook set above, not to escape this call.
  guarded([] { throw std::runtime_error("no memory for the box"); });
  ASSERT_TRUE(handed_on);
  EXPECT_THROW(std::rethrow_exception(handed_on), std::runtime_error);
  // Clears the hook, which is reached through the free function guarded, so that it no longer
  // refers to this test's local handed_on.
  window.on_failure(nullptr);
}

}  // namespace
}  // namespace imcalc
