#include "devices/openal_beeper.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/beep_samples.h"
#include "platform/injected_fault.h"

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
// this long after the tone's hold, and again as long later while the tone still plays. A tone
// that started late (its device opened first) is given as long after its own end.
constexpr auto rest_after = std::chrono::milliseconds(100);
constexpr auto tone_length = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
    std::chrono::duration<double>(beep_length_s));

// OpenAL Soft 1.19 pins its PulseAudio stream to the output it was opened on (PulseAudio's
// dont-move, PipeWire's node.dont-reconnect) unless its option [pulse] allow-moves is set, and
// no environment variable sets that. So the option is given in a configuration file of the
// program's own, which the library reads below every file the user may set it in: it reads
// /etc/openal/alsoft.conf, then each XDG_CONFIG_DIRS folder from the last to the first, then
// ~/.alsoftrc, the XDG_CONFIG_HOME one and ALSOFT_CONF, each over the ones before. The
// program's folder is named last in XDG_CONFIG_DIRS and /etc/openal just before it, so that
// /etc/openal/alsoft.conf is read again over it. The folder is made for the library's first
// call, which reads the configuration once for the process, and removed after it: the program
// can end at any time with _Exit, and a folder made earlier would be left behind.
constexpr const char* config_defaults_text = "[pulse]\nallow-moves = true\n";

struct ConfigDefaults {
  std::mutex lock;
  // Named before any thread starts, then only read; empty when there is none.
  std::string folder;
  // Guarded by lock: the folder is made at most once.
  enum class Stage { to_make, made, gone } stage = Stage::to_make;
};

ConfigDefaults& config_defaults() {
  static ConfigDefaults defaults;
  return defaults;
}

void name_config_defaults() {
  ConfigDefaults& defaults = config_defaults();
  if (!defaults.folder.empty()) return;
  // Made only later, in a folder others can write to: its name must not be guessed, or another
  // user could make it first and choose the library's configuration.
  std::uint64_t random_bits = 0;
  try {
    std::random_device random;
    random_bits = (std::uint64_t{random()} << 32) | random();
  } catch (const std::exception&) {
    return;
  }
  const char* temporary = std::getenv("TMPDIR");
  char name[40];
  std::snprintf(name, sizeof name, "/imcalc-sound-%016llx",
                static_cast<unsigned long long>(random_bits));
  defaults.folder =
      std::string(temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp") + name;
  // Unset or empty, it stands for /etc/xdg.
  const char* dirs = std::getenv("XDG_CONFIG_DIRS");
  const std::string value = std::string(dirs != nullptr && dirs[0] != '\0' ? dirs : "/etc/xdg") +
                            ":/etc/openal:" + defaults.folder;
  setenv("XDG_CONFIG_DIRS", value.c_str(), 1);
}

void make_config_defaults() {
  ConfigDefaults& defaults = config_defaults();
  const std::lock_guard guard(defaults.lock);
  if (defaults.folder.empty() || defaults.stage != ConfigDefaults::Stage::to_make) return;
  defaults.stage = ConfigDefaults::Stage::gone;
  // A name already taken (a guess of 64 random bits) is left alone.
  if (mkdir(defaults.folder.c_str(), 0700) != 0) return;
  defaults.stage = ConfigDefaults::Stage::made;
  std::ofstream(defaults.folder + "/alsoft.conf") << config_defaults_text;
}

void remove_config_defaults() {
  ConfigDefaults& defaults = config_defaults();
  const std::lock_guard guard(defaults.lock);
  if (defaults.stage == ConfigDefaults::Stage::made) {
    unlink((defaults.folder + "/alsoft.conf").c_str());
    rmdir(defaults.folder.c_str());
  }
  defaults.stage = ConfigDefaults::Stage::gone;
}

// What the program thread asks of the sound thread; each ask replaces the one before, and
// none the close.
enum class Ask {
  nothing,
  // A tone whose hold is not over.
  tone,
  // The hold is over: the device is to be paused at rest_at.
  rest,
  // For good.
  close,
};

}  // namespace

void prepare_sound_environment() {
  // A level the user set is kept.
  setenv("ALSOFT_LOGLEVEL", "0", 0);
  name_config_defaults();
}

struct OpenAlBeeper::Device {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  ALuint buffer = 0;
  ALuint source = 0;
  // ALC_SOFT_pause_device; null where the library lacks it, and the device is never paused.
  LPALCDEVICEPAUSESOFT pause = nullptr;
  LPALCDEVICERESUMESOFT resume = nullptr;
};

std::unique_ptr<OpenAlBeeper::Device> OpenAlBeeper::open_device() {
  auto device = std::make_unique<Device>();
  make_config_defaults();
  device->device = alcOpenDevice(nullptr);
  remove_config_defaults();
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
  if (device->pause == nullptr || device->resume == nullptr) {
    device->pause = nullptr;
    device->resume = nullptr;
  }
  // Resting until the first tone.
  if (device->pause != nullptr) device->pause(device->device);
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

bool OpenAlBeeper::connected(Device& device) {
  // ALC_EXT_disconnect: the sound server ended, or the output went away with the stream pinned
  // to it. A library without it leaves the answer as it was.
  ALCint connected = ALC_TRUE;
  alcGetIntegerv(device.device, ALC_CONNECTED, 1, &connected);
  return connected != ALC_FALSE;
}

void OpenAlBeeper::play(Device& device) {
  // Resuming a device that is not paused does nothing.
  if (device.resume != nullptr) device.resume(device.device);
  // Playing a source again starts it from the beginning.
  alSourcePlay(device.source);
}

bool OpenAlBeeper::rest(Device& device) {
  ALint state = AL_STOPPED;
  alGetSourcei(device.source, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING) return false;
  if (device.pause != nullptr) device.pause(device.device);
  return true;
}

// What the program thread and the sound thread share; the sound thread keeps it alive for as
// long as it runs, also when it is left behind at the end.
struct OpenAlBeeper::Shared {
  std::mutex lock;
  std::condition_variable changed;
  // Guarded by lock: set by the sound thread, and by open() before the thread starts.
  State state = State::not_started;
  // Guarded by lock: set by the program thread, and cleared by the sound thread once done.
  Ask ask = Ask::nothing;
  std::chrono::steady_clock::time_point rest_at;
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
    if (shared_->state != State::not_started || shared_->ask == Ask::close) return;
    shared_->state = State::opening;
  }
  try {
    std::thread([shared = shared_] {
      pthread_setname_np(pthread_self(), "sound");
      try {
        run(*shared);
      } catch (...) {
        {
          const std::lock_guard guard(shared->lock);
          shared->state = State::closed;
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
    shared_->state = State::closed;
  }
}

// The sound thread: opens the device, then plays each tone handed to it and pauses the device
// after it, until the close. A device missing or lost is opened at the next tone, which plays
// if the open ends within the tone's hold. No lock is held while the sound library is called.
void OpenAlBeeper::run(Shared& shared) {
  silence_sound_libraries();
  std::unique_ptr<Device> device;
  std::chrono::steady_clock::time_point heard_out_at;
  std::unique_lock guard(shared.lock);
  const auto play_tone = [&] {
    shared.ask = Ask::nothing;
    guard.unlock();
    play(*device);
    heard_out_at = std::chrono::steady_clock::now() + tone_length + rest_after;
    guard.lock();
    shared.state = State::playing;
  };
  while (shared.ask != Ask::close) {
    if (shared.state == State::opening) {
      guard.unlock();
      if (device) close_device(*device);
      device = open_device();
      guard.lock();
      shared.state = device ? State::resting : State::no_device;
      // One open a tone: a device lost again at once, or none, waits for the next tone.
      if (shared.ask == Ask::tone) {
        if (device) {
          play_tone();
        } else {
          shared.ask = Ask::nothing;
        }
      }
    } else if (shared.ask == Ask::tone) {
      inject_fault("sound thread");
      guard.unlock();
      const bool usable = device && connected(*device);
      guard.lock();
      if (!usable) {
        shared.state = State::opening;
      } else if (shared.ask == Ask::tone) {
        play_tone();
      }
    } else if (shared.ask == Ask::rest && shared.state == State::playing) {
      const auto asked = shared.rest_at;
      const auto moved = [&] { return shared.ask != Ask::rest || shared.rest_at != asked; };
      // Woken early by a tone, the close, or another tone's end moving the time.
      if (shared.changed.wait_until(guard, std::max(asked, heard_out_at), moved)) continue;
      guard.unlock();
      const bool rested = rest(*device);
      guard.lock();
      if (rested) shared.state = State::resting;
      if (moved()) continue;
      if (rested) {
        shared.ask = Ask::nothing;
      } else {
        // The tone still plays: it is heard out first.
        shared.rest_at = std::chrono::steady_clock::now() + rest_after;
      }
    } else {
      // A rest with nothing playing has nothing to pause.
      if (shared.ask == Ask::rest) shared.ask = Ask::nothing;
      shared.changed.wait(guard, [&] { return shared.ask != Ask::nothing; });
    }
  }
  shared.state = State::closing;
  guard.unlock();
  if (device) close_device(*device);
  guard.lock();
  shared.state = State::closed;
  shared.changed.notify_all();
}

void OpenAlBeeper::start_tone() {
  open();
  {
    const std::lock_guard guard(shared_->lock);
    if (shared_->ask == Ask::close) return;
    shared_->ask = Ask::tone;
  }
  shared_->changed.notify_all();
}

void OpenAlBeeper::tone_over() {
  {
    const std::lock_guard guard(shared_->lock);
    if (shared_->ask == Ask::close) return;
    shared_->ask = Ask::rest;
    shared_->rest_at = std::chrono::steady_clock::now() + rest_after;
  }
  shared_->changed.notify_all();
}

OpenAlBeeper::State OpenAlBeeper::state() {
  const std::lock_guard guard(shared_->lock);
  return shared_->state;
}

void OpenAlBeeper::close() {
  {
    std::unique_lock guard(shared_->lock);
    shared_->ask = Ask::close;
    shared_->changed.notify_all();
    // A device that does not close in time (a sound server that stopped answering) is left to
    // the sound thread, which closes it whenever it can.
    if (shared_->state != State::not_started) {
      shared_->changed.wait_for(guard, close_limit,
                                [this] { return shared_->state == State::closed; });
    }
  }
  // An open that has not ended read the library's configuration as it began; at the end, what
  // the library has not read no longer matters.
  remove_config_defaults();
}

}  // namespace imcalc
