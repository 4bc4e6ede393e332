#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

#include "platform/backends.h"

namespace imcalc {

// Keeps OpenAL Soft quiet on standard error, and lets its stream follow the user's output
// (a default output changed, an output gone) unless the user's own configuration pins it. It
// sets the environment, which other threads may be reading, so it is called first in main,
// before any thread starts.
void prepare_sound_environment();

// The beep through OpenAL Soft. Every call into the sound library is made on a sound thread of
// its own, to which the program thread hands its tones, so that a sound system that stops
// answering never holds the program: a tone that cannot sound is silent. With no sound device
// it stays silent, and says nothing. Between tones the device is paused, so that it streams
// no silence to the sound system. A device that is missing or was lost (the sound server ended,
// the output the user pinned it to went away) is opened again at the next tone.
class OpenAlBeeper : public Beeper {
 public:
  // At the end of the program, the sound thread has this long to close the device; past it
  // the thread is left behind.
  static constexpr std::chrono::milliseconds close_limit{500};

  // What the sound thread is doing, which says what the device is.
  enum class State {
    not_started,
    // The library may never return from an open: nothing waits for one.
    opening,
    // None could be opened: the next tone tries again.
    no_device,
    // Open, and paused where the library can pause it.
    resting,
    // A tone plays, or has been played and the device is not paused yet.
    playing,
    closing,
    // The thread has ended, or could not start.
    closed,
  };

  OpenAlBeeper();
  ~OpenAlBeeper() override;
  OpenAlBeeper(const OpenAlBeeper&) = delete;
  OpenAlBeeper& operator=(const OpenAlBeeper&) = delete;

  // Starts the sound thread, which opens the device; returns at once. A thread that cannot
  // start leaves the beep silent.
  void open();
  // Hands a tone to the sound thread and returns at once.
  void start_tone() override;
  // The hold is over: a tone the sound thread has not started yet is dropped (also one whose
  // device is still being opened), and the device is paused once the tone has been heard out.
  void tone_over() override;
  // Has the sound thread close the device, waiting for it no longer than close_limit.
  void close() override;
  int close_limit_ms() const override { return static_cast<int>(close_limit.count()); }
  // Before open: what the sound thread does with a failure of its own (memory that ran out);
  // by default, nothing.
  void on_failure(std::function<void(std::exception_ptr)> failed);

  // For tests.
  State state();

 private:
  struct Device;
  struct Shared;
  static std::unique_ptr<Device> open_device();
  static void close_device(Device& device);
  static bool connected(Device& device);
  static void play(Device& device);
  // Whether the tone is heard out, and the device paused.
  static bool rest(Device& device);
  static void run(Shared& shared);

  std::shared_ptr<Shared> shared_;
};

}  // namespace imcalc
