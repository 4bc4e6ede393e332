#include "devices/openal_beeper.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <new>
#include <sstream>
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

// A sound device that never opens (OpenAL Soft's wave file a FIFO that nobody reads) must hold
// neither a tone nor the close at the end of the program: both return while the open still
// waits, and the sound thread closes the device itself once the open ends.
TEST(OpenAlBeeper, NeitherAToneNorTheCloseWaitsForAnOpenThatNeverEnds) {
  char dir[] = "/tmp/imcalc-beeper.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string fifo = std::string(dir) + "/held.wav";
  const std::string conf = std::string(dir) + "/alsoft.conf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(conf) << "[general]\ndrivers = wave\n[wave]\nfile = " << fifo << "\n";
  // Before any thread starts, as in the program.
  setenv("ALSOFT_CONF", conf.c_str(), 1);
  prepare_sound_environment();

  OpenAlBeeper beeper;
  beeper.open();
  pid_t sound_thread = 0;
  for (int i = 0;
       i < 1000 && (sound_thread == 0 || sleeping_in(sound_thread) != "wait_for_partner"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (sound_thread == 0) sound_thread = thread_named("sound");
  }
  ASSERT_NE(sound_thread, 0) << "no sound thread";
  // Hang detectors, not measures: a tone or a close held by the open never returns at all.
  std::future<void> tone = std::async(std::launch::async, [&] {
    beeper.start_tone();
    beeper.tone_over();
  });
  EXPECT_EQ(tone.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  std::future<void> close = std::async(std::launch::async, [&] { beeper.close(); });
  EXPECT_EQ(close.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  tone.wait();
  close.wait();

  // Now the device opens, and the sound thread, left behind, closes it: the wave file ends.
  const int reader = ::open(fifo.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  std::string wave;
  char buffer[4096];
  for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;) {
    wave.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(reader);
  EXPECT_EQ(wave.substr(0, 4), "RIFF");
  // Waits for the sound thread's own close, now done or under way, as the beeper's end would.
  beeper.close();
  for (int i = 0; i < 1000 && thread_named("sound") != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(thread_named("sound"), 0) << "the sound thread ends once the device is closed";
  unlink(fifo.c_str());
  unlink(conf.c_str());
  rmdir(dir);
}

// Between tones the device rests (paused), so that it streams no silence; a tone wakes it,
// and it rests again once the tone has been heard out.
TEST(OpenAlBeeper, TheDeviceRestsBetweenTones) {
  char dir[] = "/tmp/imcalc-beeper.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string conf = std::string(dir) + "/alsoft.conf";
  std::ofstream(conf) << "[general]\ndrivers = null\n";
  setenv("ALSOFT_CONF", conf.c_str(), 1);
  prepare_sound_environment();

  // The sound thread does the work: each state is waited for, with a hang detector.
  const auto eventually = [](const std::function<bool()>& holds) {
    for (int i = 0; i < 1000 && !holds(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return holds();
  };
  OpenAlBeeper beeper;
  beeper.open();
  EXPECT_TRUE(eventually([&] { return beeper.resting(); })) << "before the first tone";
  beeper.start_tone();
  EXPECT_TRUE(eventually([&] { return !beeper.resting(); })) << "the tone";
  beeper.tone_over();
  EXPECT_TRUE(eventually([&] { return beeper.resting(); })) << "after the tone";
  beeper.start_tone();
  EXPECT_TRUE(eventually([&] { return !beeper.resting(); })) << "the next tone";
  beeper.close();
  EXPECT_FALSE(beeper.resting());
  unlink(conf.c_str());
  rmdir(dir);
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
