#pragma once

// A key pressed as a user would, through the X server's XTest extension. libXtst's one call
// that is needed is taken at run time, so that the benchmark tools need no headers of it.
#include <X11/Xlib.h>
#include <dlfcn.h>

class XTestKeys {
 public:
  explicit XTestKeys(Display* display) : display_(display) {
    if (void* xtst = dlopen("libXtst.so.6", RTLD_NOW)) {
      fake_key_ = reinterpret_cast<FakeKeyEvent>(dlsym(xtst, "XTestFakeKeyEvent"));
    }
  }
  bool usable() const { return display_ != nullptr && fake_key_ != nullptr; }
  // Presses and releases the key, and sends both at once.
  void press(unsigned keycode) {
    fake_key_(display_, keycode, True, CurrentTime);
    fake_key_(display_, keycode, False, CurrentTime);
    XFlush(display_);
  }

 private:
  using FakeKeyEvent = int (*)(Display*, unsigned int, Bool, unsigned long);
  Display* display_;
  FakeKeyEvent fake_key_ = nullptr;
};
