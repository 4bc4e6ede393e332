// The windowed program: the real devices wired to the console, the calculator on a program
// thread of its own, the background duties on another, and the window on the main thread.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "calculator/calculator.h"
#include "devices/window_boxes.h"
#include "platform/console.h"
#include "devices/cups_spooler.h"
#include "devices/glut_window.h"
#include "platform/housekeeping.h"
#include "platform/key_input.h"
#include "devices/openal_beeper.h"
#include "platform/real_clock.h"

namespace {

class ExitingProcessEnd : public imcalc::ProcessEnd {
 public:
  // Other threads are still running: no destructors, no exit handlers.
  [[noreturn]] void exit_now(int code) override {
    std::fflush(nullptr);
    std::_Exit(code);
  }
};

}  // namespace

int main(int argc, char** argv) {
  using namespace imcalc;
  prepare_window_system();
  static Requests requests;
  static KeyBuffer keys;
  static KeyInput key_input{keys, requests};
  static SharedScreen shared_screen;
  static RealClock clock;
  static KeyWaits key_waits;
  static OpenAlBeeper beeper;
  static WindowBoxes boxes{requests};
  static ExitingProcessEnd process_end;
  static CupsSpooler spooler;
  static Console console{ConsoleDevices{requests, keys, shared_screen, clock, key_waits, beeper,
                                        boxes, process_end, spooler}};
  static GlutWindow window{shared_screen, key_input, boxes};
  static std::atomic<bool> program_stopped{false};

  std::thread([] {
    console.run_program([] { run_calculator(console); });
    // However the program stopped, the process ends in order.
    requests.request_close();
    program_stopped.store(true, std::memory_order_release);
  }).detach();

  static Housekeeping housekeeping{Housekeeping::Parts{console, requests, clock, beeper,
                                                       process_end, program_stopped,
                                                       [] { window.request_refresh(); }}};
  std::thread([] { housekeeping.run(); }).detach();
  // Opening a sound device can take a while; a beep meanwhile waits for it.
  std::thread([] { beeper.open(); }).detach();

  window.run(argc, argv);
  // The window is gone; the background thread ends the process.
  requests.request_close();
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
