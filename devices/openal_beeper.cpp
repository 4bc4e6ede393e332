#include "devices/openal_beeper.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <dlfcn.h>
#include <pthread.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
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

OpenAlBeeper::OpenAlBeeper() = default;

OpenAlBeeper::~OpenAlBeeper() {
  close();
}

void OpenAlBeeper::open() {
  std::unique_lock guard(lock_);
  open_locked(guard);
}

void OpenAlBeeper::open_locked(std::unique_lock<std::mutex>& guard) {
  if (state_ != State::unopened) return;
  state_ = State::opening;
  guard.unlock();
  std::unique_ptr<Device> device = open_device();
  guard.lock();
  opened_.notify_all();
  if (state_ != State::closed) {
    state_ = State::opened;
    device_ = std::move(device);
    return;
  }
  // Closed meanwhile: nobody will use the device.
  if (device) {
    guard.unlock();
    close_device(*device);
    guard.lock();
  }
}

void OpenAlBeeper::start_tone() {
  std::unique_lock guard(lock_);
  open_locked(guard);
  opened_.wait(guard, [this] { return state_ != State::opening; });
  if (!device_) return;
  rest_at_.reset();
  if (device_->resting) {
    device_->resume(device_->device);
    device_->resting = false;
  }
  // Playing a source again starts it from the beginning.
  alSourcePlay(device_->source);
}

void OpenAlBeeper::tone_over() {
  std::lock_guard guard(lock_);
  if (!device_ || device_->pause == nullptr || device_->resting) return;
  rest_at_ = std::chrono::steady_clock::now() + rest_after;
  if (!rest_thread_.joinable()) {
    rest_thread_ = std::jthread([this](std::stop_token stop) {
      pthread_setname_np(pthread_self(), "sound-rest");
      rest_device(stop);
    });
  }
  rest_changed_.notify_all();
}

void OpenAlBeeper::rest_device(std::stop_token stop) {
  std::unique_lock guard(lock_);
  while (!stop.stop_requested()) {
    if (!rest_at_) {
      rest_changed_.wait(guard, stop, [this] { return rest_at_.has_value(); });
      continue;
    }
    const auto due = *rest_at_;
    // Woken early when a tone starts (no rest), or another tone's end moves the time.
    if (rest_changed_.wait_until(guard, stop, due, [&] { return rest_at_ != due; })) continue;
    if (stop.stop_requested() || !device_) break;
    ALint state = AL_STOPPED;
    alGetSourcei(device_->source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) {
      rest_at_ = std::chrono::steady_clock::now() + rest_after;
      continue;
    }
    device_->pause(device_->device);
    device_->resting = true;
    rest_at_.reset();
  }
}

bool OpenAlBeeper::resting() {
  std::lock_guard guard(lock_);
  return device_ && device_->resting;
}

void OpenAlBeeper::close() {
  std::unique_ptr<Device> device;
  std::jthread rest_thread;
  {
    std::lock_guard guard(lock_);
    state_ = State::closed;
    opened_.notify_all();
    device = std::move(device_);
    rest_thread = std::move(rest_thread_);
  }
  // The rest thread uses the device only under the lock, and finds none now; it ends before
  // the device is closed. Nothing here waits for an open.
  if (rest_thread.joinable()) {
    rest_thread.request_stop();
    rest_thread.join();
  }
  if (device) close_device(*device);
}

}  // namespace imcalc
