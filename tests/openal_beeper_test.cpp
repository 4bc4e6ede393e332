#include "devices/openal_beeper.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

// While set, every allocation made on the thread named "sound" fails, as if memory ran out
// there.
std::atomic<bool> sound_allocations_fail{false};

void* operator new(std::size_t size) {
  if (sound_allocations_fail.load()) {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    if (std::strcmp(name, "sound") == 0) throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
// The replacement's own pair: GCC takes malloc's memory freed here for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
#pragma GCC diagnostic pop

namespace imcalc {
namespace {

// Where the kernel has put the thread to sleep; empty where it does not say.
std::string sleeping_in(pid_t thread) {
  std::ifstream wchan("/proc/self/task/" + std::to_string(thread) + "/wchan");
  std::string where;
  std::getline(wchan, where);
  return where;
}

// The thread of this process named `name`; 0 when there is none.
pid_t thread_named(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string comm_name;
    std::getline(comm, comm_name);
    if (comm_name == name) return static_cast<pid_t>(std::stol(task.path().filename()));
  }
  return 0;
}

// OpenAL Soft's configuration for one test, in a folder of the test's own that goes with it.
// The library reads it at its first call, once for the process: each test runs in its own.
class SoundConfig {
 public:
  SoundConfig() {
    char dir[] = "/tmp/imcalc-beeper.XXXXXX";
    if (mkdtemp(dir) == nullptr) throw std::runtime_error("no temporary folder");
    dir_ = dir;
    // Before any thread starts, as in the program.
    setenv("ALSOFT_CONF", (dir_ + "/alsoft.conf").c_str(), 1);
    prepare_sound_environment();
  }
  ~SoundConfig() { std::filesystem::remove_all(dir_); }
  SoundConfig(const SoundConfig&) = delete;
  SoundConfig& operator=(const SoundConfig&) = delete;

  const std::string& dir() const { return dir_; }
  void write(const std::string& text) const { std::ofstream(dir_ + "/alsoft.conf") << text; }

 private:
  std::string dir_;
};

// The wave file output, stereo 16-bit samples at the beep's rate, written to FILE; undithered,
// so that silence is zero.
std::string wave_output(const std::string& file) {
  return "[general]\ndrivers = wave\nfrequency = 44100\nchannels = stereo\nsample-type = int16\n"
         "dither = false\n[wave]\nfile = " +
         file + "\n";
}

// The samples of a wave file that are not silence. A resumed wave writer (OpenAL Soft 1.19)
// writes on from byte 8, over its header: only a header still there is skipped.
int sounding_samples(const std::string& wave) {
  const std::size_t data = wave.find("data");
  int sounding = 0;
  for (std::size_t at = data == std::string::npos ? 8 : data + 8; at + 1 < wave.size(); at += 2) {
    std::int16_t sample = 0;
    std::memcpy(&sample, wave.data() + at, sizeof sample);
    if (sample != 0) ++sounding;
  }
  return sounding;
}

std::string whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The sound thread does the work: each of its states is waited for, with a hang detector.
bool eventually(const std::function<bool()>& holds) {
  for (int i = 0; i < 1000 && !holds(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return holds();
}

// A wave file output that is a FIFO nobody reads: the library's open waits for a reader.
class HeldOpen {
 public:
  HeldOpen() : fifo_(config_.dir() + "/held.wav") {
    if (mkfifo(fifo_.c_str(), 0600) != 0) throw std::runtime_error("no FIFO");
    config_.write(wave_output(fifo_));
  }

  // Whether the sound thread waits in the open.
  static bool waited_for() {
    pid_t sound_thread = 0;
    for (int i = 0;
         i < 1000 && (sound_thread == 0 || sleeping_in(sound_thread) != "wait_for_partner"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (sound_thread == 0) sound_thread = thread_named("sound");
    }
    return sound_thread != 0 && sleeping_in(sound_thread) == "wait_for_partner";
  }

  // Lets the open end, and reads what the device writes until it is closed.
  std::string read_to_the_end() const {
    const int reader = ::open(fifo_.c_str(), O_RDONLY);
    if (reader < 0) return {};
    std::string wave;
    char buffer[4096];
    for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;) {
      wave.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(reader);
    return wave;
  }

 private:
  SoundConfig config_;
  std::string fifo_;
};

// A sound device that never opens must hold neither a tone nor the close at the end of the
// program: both return while the open still waits, the close at its limit, and the sound thread
// closes the device itself once the open ends.
TEST(OpenAlBeeper, NeitherAToneNorTheCloseWaitsForAnOpenThatNeverEnds) {
  const HeldOpen held;
  OpenAlBeeper beeper;
  beeper.open();
  ASSERT_TRUE(HeldOpen::waited_for()) << "the sound thread does not wait in the open";
  // A hang detector, not a measure: a tone held by the open never returns at all.
  std::future<void> tone = std::async(std::launch::async, [&] {
    beeper.start_tone();
    beeper.tone_over();
  });
  EXPECT_EQ(tone.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  std::future<void> close = std::async(std::launch::async, [&] { beeper.close(); });
  // The device is given its 0.5 s, and a loaded machine 0.3 s more.
  EXPECT_EQ(close.wait_for(std::chrono::milliseconds(500 + 300)), std::future_status::ready)
      << "the close waits past its limit";
  tone.wait();
  close.wait();

  // Now the device opens, and the sound thread, left behind, closes it: the wave file ends.
  EXPECT_EQ(held.read_to_the_end().substr(0, 4), "RIFF");
  // Waits for the sound thread's own close, now done or under way, as the beeper's end would.
  beeper.close();
  EXPECT_TRUE(eventually([] { return thread_named("sound") == 0; }))
      << "the sound thread ends once the device is closed";
}

// A tone whose hold ended while its device was still opening is dropped, not played late.
TEST(OpenAlBeeper, AToneWhoseHoldEndedBeforeTheDeviceOpenedIsDropped) {
  const HeldOpen held;
  OpenAlBeeper beeper;
  beeper.open();
  ASSERT_TRUE(HeldOpen::waited_for()) << "the sound thread does not wait in the open";
  beeper.start_tone();
  beeper.tone_over();
  std::future<std::string> wave =
      std::async(std::launch::async, [&] { return held.read_to_the_end(); });
  EXPECT_TRUE(eventually([&] { return beeper.state() == OpenAlBeeper::State::resting; }));
  // Time enough for a tone played late to be written.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  beeper.close();
  EXPECT_EQ(sounding_samples(wave.get()), 0) << "the tone was played after its hold";
}

// Between tones the device rests (paused), so that it streams no silence; a tone wakes it,
// and it rests again once the tone has been heard out.
TEST(OpenAlBeeper, TheDeviceRestsBetweenTones) {
  const SoundConfig config;
  config.write("[general]\ndrivers = null\n");
  const auto state_is = [](OpenAlBeeper& beeper, OpenAlBeeper::State state) {
    return eventually([&] { return beeper.state() == state; });
  };
  OpenAlBeeper beeper;
  beeper.open();
  EXPECT_TRUE(state_is(beeper, OpenAlBeeper::State::resting)) << "before the first tone";
  beeper.start_tone();
  EXPECT_TRUE(state_is(beeper, OpenAlBeeper::State::playing)) << "the tone";
  beeper.tone_over();
  EXPECT_TRUE(state_is(beeper, OpenAlBeeper::State::resting)) << "after the tone";
  beeper.start_tone();
  EXPECT_TRUE(state_is(beeper, OpenAlBeeper::State::playing)) << "the next tone";
  beeper.close();
  EXPECT_EQ(beeper.state(), OpenAlBeeper::State::closed);
}

// A device missing as the program starts (the wave file's folder is not there yet) is opened
// at the next tone; one lost after that (its file cannot be written: the library disconnects
// it) is opened again at the tone after.
TEST(OpenAlBeeper, ADeviceMissingOrLostIsOpenedAgainAtTheNextTone) {
  const SoundConfig config;
  const std::string folder = config.dir() + "/out";
  const std::string file = folder + "/beep.wav";
  config.write(wave_output(file));
  OpenAlBeeper beeper;
  // A tone as the program plays it, its hold then over; true once the device rests again.
  const auto tone = [&] {
    beeper.start_tone();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    beeper.tone_over();
    return eventually([&] { return beeper.state() == OpenAlBeeper::State::resting; });
  };
  beeper.open();
  ASSERT_TRUE(eventually([&] { return beeper.state() == OpenAlBeeper::State::no_device; }));

  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(symlink("/dev/full", file.c_str()), 0);
  EXPECT_TRUE(tone()) << "the missing device was not opened at the next tone";

  ASSERT_EQ(unlink(file.c_str()), 0);
  EXPECT_TRUE(tone());
  beeper.close();
  EXPECT_GT(sounding_samples(whole_file(file)), 0) << "the lost device was not opened again";
}

// Memory that runs out on the sound thread: the failure is handed to the program's hook (which
// ends it in order), and the beep goes silent without holding anyone.
TEST(OpenAlBeeper, AFailureOnTheSoundThreadIsHandedOn) {
  std::atomic<bool> handed_on{false};
  std::exception_ptr failure;
  OpenAlBeeper beeper;
  beeper.on_failure([&](std::exception_ptr thrown) {
    failure = thrown;
    handed_on = true;
  });
  sound_allocations_fail = true;
  beeper.open();
  for (int i = 0; i < 2000 && !handed_on; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  sound_allocations_fail = false;
  ASSERT_TRUE(handed_on);
  EXPECT_THROW(std::rethrow_exception(failure), std::bad_alloc);
  // A hang detector, not a measure.
  std::future<void> after = std::async(std::launch::async, [&] {
    beeper.start_tone();
    beeper.tone_over();
    beeper.close();
  });
  EXPECT_EQ(after.wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

}  // namespace
}  // namespace imcalc
