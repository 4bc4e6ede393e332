// The windowed program: the real devices wired to the console, the calculator on a program
// thread of its own, the background duties on another, and the window on the main thread.
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "calculator/calculator.h"
#include "devices/cups_spooler.h"
#include "devices/glut_window.h"
#include "devices/openal_beeper.h"
#include "devices/window_boxes.h"
#include "platform/background_duties.h"
#include "platform/console.h"
#include "platform/injected_fault.h"
#include "platform/key_input.h"
#include "platform/printer_page.h"
#include "platform/program_thread.h"
#include "platform/real_clock.h"
#include "platform/spool_queue.h"

namespace {

// The one way out of the process, whatever ends it. Other threads may still be running: no
// destructors and no exit handlers run (what the threads use outlives them), and nothing is
// flushed, which would wait for a thread held in a write to standard error (the program
// writes nothing else, and each line whole).
class ExitingProcessEnd final : public imcalc::ProcessEnd {
 public:
  [[noreturn]] void exit_now(int code) override { std::_Exit(code); }
  // Before the program's threads run, a termination signal ends the process as the signal's
  // own default would, so that whoever sent it sees it.
  [[noreturn]] void end_by_signal(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal);
    pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(signal);
    ExitingProcessEnd::exit_now(128 + signal);
  }
};

// What a desktop sends at logout or a terminal at Ctrl+C or hang-up: each is a close, so the
// orderly end prints a pending sheet. Blocked in every thread, they are taken by one thread
// that asks for the close. One that is ignored as the program starts (nohup, a shell's trap)
// stays ignored.
sigset_t termination_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction action {};
    if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
    sigaddset(&signals, signal);
  }
  return signals;
}

// Named so that a look at the process's threads (top -H, /proc) tells which one wakes.
void name_this_thread(const char* name) {
  pthread_setname_np(pthread_self(), name);
}

// Until the program's threads run, a termination signal ends the process at once: nothing can
// be pending, and a display that stopped answering may hold the main thread in Xlib for good.
std::atomic<imcalc::Requests*> signal_requests{nullptr};

ExitingProcessEnd exiting;

// Starts a thread of the program's, named; one that cannot start is a failure to start.
template <class Body>
void start_thread(const char* name, Body body) {
  std::thread([name, body] {
    name_this_thread(name);
    body();
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace imcalc;
  try {
    static Requests requests;
    // Before any thread starts: the threads inherit the blocked signals (the libraries' own
    // threads too), and nothing reads the environment or uses Xlib yet.
    static const sigset_t signals = termination_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    prepare_sound_environment();
    prepare_window_system(exiting);
    if (sigisemptyset(&signals) == 0) {
      start_thread("signals", [] {
        for (;;) {
          int signal = 0;
          if (sigwait(&signals, &signal) != 0) continue;
          Requests* running = signal_requests.load();
          if (running == nullptr) exiting.end_by_signal(signal);
          running->request_close();
        }
      });
    }
    // Without its window the program has nothing to run in: nothing starts before it is open.
    const DisplayCheck display = check_display(argc, argv);
    if (display.problem) {
      std::fprintf(stderr, "imcalc: %s\n", display.problem->c_str());
      exiting.exit_now(1);
    }
    static KeyBuffer keys;
    static KeyInput key_input{keys, requests};
    static SharedScreen shared_screen;
    static RealClock clock;
    static KeyWaits key_waits;
    static OpenAlBeeper beeper;
    static WindowBoxes boxes{requests};
    static CupsSpooler cups;
    static SpoolQueue spooler{cups, clock, std::cerr, &requests.doorbell()};
    static ProgramOutcome program;
    // A critical error hands the end to the background thread, as every other end does.
    static CriticalErrorEnd critical_end{requests, program};
    static PrinterPage printer_page{clock, spooler, &requests.doorbell()};
    static Console console{ConsoleDevices{requests,
                                          clock,
                                          {keys, key_waits},
                                          shared_screen,
                                          printer_page,
                                          beeper,
                                          boxes,
                                          critical_end}};
    static GlutWindow window{shared_screen, key_input, boxes, requests};
    window.open(argc, argv, display.window_manager);
    // A failure on any thread of the program's ends the program in order, with exit code 1.
    window.on_failure([](std::exception_ptr failure) {
      end_on_failure("window thread", failure, requests, program, std::cerr);
    });
    beeper.on_failure([](std::exception_ptr failure) {
      end_on_failure("sound thread", failure, requests, program, std::cerr);
    });
    cups.on_failure([](std::exception_ptr failure) {
      end_on_failure("lookup thread", failure, requests, program, std::cerr);
    });
    static BackgroundDuties background_duties{BackgroundDuties::Wiring{
        printer_page, requests, clock, beeper, spooler, exiting, program, shared_screen,
        [] { window.request_refresh(); }, [] { window.wake(); }}};

    // From here on every end is the one end, which the background thread carries out.
    display_loss_closes_program(requests);
    signal_requests.store(&requests);
    start_thread("end-watch", [] { background_duties.watch_the_end(); });
    spooler.on_failure([](std::exception_ptr failure) {
      end_on_failure("spool thread", failure, requests, program, std::cerr);
    });
    start_thread("spool", [] { spooler.run(); });
    start_thread("program", [] {
      // However the program stops, the process ends in order.
      run_program_thread(
          console, requests, program,
          [] {
            inject_fault("program thread");
            run_calculator(console);
          },
          std::cerr);
    });
    start_thread("background", [] {
      // A failure of its own ends the program in order too: the duties start again, and the
      // close it asked for is their next pass's end.
      for (;;) {
        try {
          background_duties.run();
        } catch (...) {
          end_on_failure("background thread", std::current_exception(), requests, program,
                         std::cerr);
        }
      }
    });
    // The sound thread opens the device, which can take a while; the program never waits.
    beeper.open();

    window.run();
    // The window is gone; the background thread ends the process.
    requests.request_close();
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  } catch (const std::exception& failure) {
    // A thread or a device that could not be made as the program starts.
    std::fprintf(stderr, "imcalc: the program could not start: %s\n", failure.what());
    exiting.exit_now(1);
  }
}
