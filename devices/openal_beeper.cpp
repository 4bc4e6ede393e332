#include "devices/openal_beeper.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <dlfcn.h>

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
  // Playing a source again starts it from the beginning.
  alSourcePlay(device_->source);
}

void OpenAlBeeper::close() {
  std::unique_ptr<Device> device;
  {
    std::lock_guard guard(lock_);
    state_ = State::closed;
    opened_.notify_all();
    device = std::move(device_);
  }
  if (device) close_device(*device);
}

}  // namespace imcalc
