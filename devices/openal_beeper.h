#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/backends.h"

namespace imcalc {

// Keeps OpenAL Soft quiet on standard error. It sets the environment, which other threads may
// be reading, so it is called first in main, before any thread starts.
void prepare_sound_environment();

// The beep through OpenAL Soft. With no sound device it stays silent, and says nothing.
class OpenAlBeeper : public Beeper {
 public:
  OpenAlBeeper();
  ~OpenAlBeeper() override;
  OpenAlBeeper(const OpenAlBeeper&) = delete;
  OpenAlBeeper& operator=(const OpenAlBeeper&) = delete;

  // Opens the sound device, on any thread; a tone started meanwhile waits for it.
  void open();
  void start_tone() override;
  // Never waits for an open in progress, which may never end (a device that blocks): that
  // open closes its device itself when it ends.
  void close() override;

 private:
  struct Device;
  enum class State { unopened, opening, opened, closed };
  static std::unique_ptr<Device> open_device();
  static void close_device(Device& device);
  // Called with `guard` held; the device is opened with it released.
  void open_locked(std::unique_lock<std::mutex>& guard);

  std::mutex lock_;
  std::condition_variable opened_;
  // Guarded by lock_, like the device.
  State state_ = State::unopened;
  std::unique_ptr<Device> device_;
};

}  // namespace imcalc
