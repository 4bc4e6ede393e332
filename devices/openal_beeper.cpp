#include "devices/openal_beeper.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <dlfcn.h>
#include <pthread.h>

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/beep_samples.h"

namespace imcalc {

namespace {

// ALSA reports a missing sound card on standard error unless told otherwise; OpenAL Soft
// loads ALSA itself, so its error handler is set through the same library.
void quiet_alsa_errors(const char*, int, const char*, int, const char*, ...) {}

void silence_sound_libraries() {
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (alsa == nullptr) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set_handler = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
    set_handler(quiet_alsa_errors);
  }
  // Left loaded: OpenAL Soft uses the same library with this handler.
}

// A tone is heard a while after it has been mixed (the device's buffers): the device is paused
// this long after the tone's hold, and again as long later while the tone still plays.
constexpr auto rest_after = std::chrono::milliseconds(100);

}  // namespace

void prepare_sound_environment() {
  // A level the user set is kept.
  setenv("ALSOFT_LOGLEVEL", "0", 0);
}

struct OpenAlBeeper::Device {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  ALuint buffer = 0;
  ALuint source = 0;
  // ALC_SOFT_pause_device; null where the library lacks it, and the device never rests.
  LPALCDEVICEPAUSESOFT pause = nullptr;
  LPALCDEVICERESUMESOFT resume = nullptr;
  bool resting = false;
};

std::unique_ptr<OpenAlBeeper::Device> OpenAlBeeper::open_device() {
  silence_sound_libraries();
  auto device = std::make_unique<Device>();
  device->device = alcOpenDevice(nullptr);
  if (device->device == nullptr) return nullptr;
  device->context = alcCreateContext(device->device, nullptr);
  if (device->context == nullptr || !alcMakeContextCurrent(device->context)) {
    if (device->context != nullptr) alcDestroyContext(device->context);
    alcCloseDevice(device->device);
    return nullptr;
  }
  const std::vector<std::int16_t> samples = beep_samples(beep_rate_hz);
  alGetError();
  alGenBuffers(1, &device->buffer);
  alBufferData(device->buffer, AL_FORMAT_STEREO16, samples.data(),
               static_cast<ALsizei>(samples.size() * sizeof(std::int16_t)), beep_rate_hz);
  alGenSources(1, &device->source);
  alSourcei(device->source, AL_BUFFER, static_cast<ALint>(device->buffer));
  if (alGetError() != AL_NO_ERROR) {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(device->context);
    alcCloseDevice(device->device);
    return nullptr;
  }
  if (alcIsExtensionPresent(device->device, "ALC_SOFT_pause_device") == ALC_TRUE) {
    device->pause = reinterpret_cast<LPALCDEVICEPAUSESOFT>(
        alcGetProcAddress(device->device, "alcDevicePauseSOFT"));
    device->resume = reinterpret_cast<LPALCDEVICERESUMESOFT>(
        alcGetProcAddress(device->device, "alcDeviceResumeSOFT"));
  }
  // Resting until the first tone.
  if (device->pause != nullptr && device->resume != nullptr) {
    device->pause(device->device);
    device->resting = true;
  }
  return device;
}

void OpenAlBeeper::close_device(Device& device) {
  alSourceStop(device.source);
  alDeleteSources(1, &device.source);
  alDeleteBuffers(1, &device.buffer);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(device.context);
  alcCloseDevice(device.device);
}

void OpenAlBeeper::play(Device& device) {
  if (device.resting) {
    device.resume(device.device);
    device.resting = false;
  }
  // Playing a source again starts it from the beginning.
  alSourcePlay(device.source);
}

bool OpenAlBeeper::rest(Device& device) {
  ALint state = AL_STOPPED;
  alGetSourcei(device.source, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING) return false;
  device.pause(device.device);
  device.resting = true;
  return true;
}

// What the program thread and the sound thread share; the sound thread keeps it alive for as
// long as it runs, also when it is left behind at the end.
struct OpenAlBeeper::Shared {
  std::mutex lock;
  std::condition_variable changed;
  // Guarded by lock: what the program thread asks for, and what the sound thread has done.
  bool started = false;
  bool tone_wanted = false;
  // When the device is to be paused, once a tone's hold is over.
  std::optional<std::chrono::steady_clock::time_point> rest_at;
  bool closing = false;
  bool closed = false;
  bool resting = false;
  // Set before the sound thread starts; read by it alone.
  std::function<void(std::exception_ptr)> failed;
};

OpenAlBeeper::OpenAlBeeper() : shared_(std::make_shared<Shared>()) {}

OpenAlBeeper::~OpenAlBeeper() {
  close();
}

void OpenAlBeeper::on_failure(std::function<void(std::exception_ptr)> failed) {
  shared_->failed = std::move(failed);
}

void OpenAlBeeper::open() {
  {
    const std::lock_guard guard(shared_->lock);
    if (shared_->started || shared_->closing) return;
    shared_->started = true;
  }
  try {
    std::thread([shared = shared_] {
      pthread_setname_np(pthread_self(), "sound");
      try {
        run(*shared);
      } catch (...) {
        {
          const std::lock_guard guard(shared->lock);
          shared->closed = true;
        }
        shared->changed.notify_all();
        // Set before the thread started, and called without copying it: the failure may be
        // that memory ran out.
        if (shared->failed) shared->failed(std::current_exception());
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread, no sound: the beep stays silent.
    const std::lock_guard guard(shared_->lock);
    shared_->closed = true;
  }
}

// The sound thread: opens the device, then plays each tone handed to it and pauses the device
// after it, until the close. No lock is held while the sound library is called.
void OpenAlBeeper::run(Shared& shared) {
  std::unique_ptr<Device> device = open_device();
  std::unique_lock guard(shared.lock);
  shared.resting = device && device->resting;
  while (!shared.closing) {
    if (shared.tone_wanted) {
      shared.tone_wanted = false;
      shared.rest_at.reset();
      if (!device) continue;
      guard.unlock();
      play(*device);
      guard.lock();
      shared.resting = false;
      continue;
    }
    if (!shared.rest_at || !device || device->pause == nullptr || device->resting) {
      shared.rest_at.reset();
      shared.changed.wait(guard,
                          [&] { return shared.closing || shared.tone_wanted || shared.rest_at; });
      continue;
    }
    const auto due = *shared.rest_at;
    // Woken early by a tone (no rest), the close, or another tone's end moving the time.
    if (shared.changed.wait_until(guard, due, [&] {
          return shared.closing || shared.tone_wanted || shared.rest_at != due;
        })) {
      continue;
    }
    guard.unlock();
    const bool rested = rest(*device);
    guard.lock();
    if (shared.rest_at != due) continue;
    if (rested) {
      shared.rest_at.reset();
      shared.resting = true;
    } else {
      // The tone still plays: it is heard out first.
      shared.rest_at = std::chrono::steady_clock::now() + rest_after;
    }
  }
  shared.resting = false;
  guard.unlock();
  if (device) close_device(*device);
  guard.lock();
  shared.closed = true;
  shared.changed.notify_all();
}

void OpenAlBeeper::start_tone() {
  open();
  {
    const std::lock_guard guard(shared_->lock);
    shared_->tone_wanted = true;
    shared_->rest_at.reset();
  }
  shared_->changed.notify_all();
}

void OpenAlBeeper::tone_over() {
  {
    const std::lock_guard guard(shared_->lock);
    shared_->tone_wanted = false;
    shared_->rest_at = std::chrono::steady_clock::now() + rest_after;
  }
  shared_->changed.notify_all();
}

bool OpenAlBeeper::resting() {
  const std::lock_guard guard(shared_->lock);
  return shared_->resting;
}

void OpenAlBeeper::close() {
  std::unique_lock guard(shared_->lock);
  shared_->closing = true;
  shared_->changed.notify_all();
  if (!shared_->started) return;
  // A device that does not close in time (a sound server that stopped answering) is left to
  // the sound thread, which closes it whenever it can.
  shared_->changed.wait_for(guard, close_limit, [this] { return shared_->closed; });
}

}  // namespace imcalc
