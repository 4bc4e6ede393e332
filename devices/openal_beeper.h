#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "platform/backends.h"

namespace imcalc {

// Keeps OpenAL Soft quiet on standard error. It sets the environment, which other threads may
// be reading, so it is called first in main, before any thread starts.
void prepare_sound_environment();

// The beep through OpenAL Soft. With no sound device it stays silent, and says nothing.
// Between tones the device is paused, so that it streams no silence to the sound system.
class OpenAlBeeper : public Beeper {
 public:
  OpenAlBeeper();
  ~OpenAlBeeper() override;
  OpenAlBeeper(const OpenAlBeeper&) = delete;
  OpenAlBeeper& operator=(const OpenAlBeeper&) = delete;

  // Opens the sound device, on any thread; a tone started meanwhile waits for it.
  void open();
  void start_tone() override;
  // The device is paused once the tone has been heard out; a tone started first keeps it on.
  void tone_over() override;
  // Never waits for an open in progress, which may never end (a device that blocks): that
  // open closes its device itself when it ends.
  void close() override;

  // Whether the device is open and paused, for tests.
  bool resting();

 private:
  struct Device;
  enum class State { unopened, opening, opened, closed };
  static std::unique_ptr<Device> open_device();
  static void close_device(Device& device);
  // Called with `guard` held; the device is opened with it released.
  void open_locked(std::unique_lock<std::mutex>& guard);
  // On the rest thread: pauses the device when a tone's end is due and it has stopped.
  void rest_device(std::stop_token stop);

  std::mutex lock_;
  std::condition_variable opened_;
  std::condition_variable_any rest_changed_;
  // Guarded by lock_, like the device: and when to pause it, if a tone has ended.
  State state_ = State::unopened;
  std::unique_ptr<Device> device_;
  std::optional<std::chrono::steady_clock::time_point> rest_at_;
  // Started at the first tone's end; it sleeps until a tone ends.
  std::jthread rest_thread_;
};

}  // namespace imcalc
