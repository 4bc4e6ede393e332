#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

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
  void close() override;

 private:
  struct Device;
  void open_locked();

  std::mutex lock_;
  bool opened_ = false;
  bool closed_ = false;
  std::unique_ptr<Device> device_;
};

}  // namespace imcalc
