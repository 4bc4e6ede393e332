#include "devices/openal_beeper.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>

namespace imcalc {
namespace {

// Where the kernel has put the thread to sleep; empty where it does not say.
std::string sleeping_in(pid_t thread) {
  std::ifstream wchan("/proc/self/task/" + std::to_string(thread) + "/wchan");
  std::string where;
  std::getline(wchan, where);
  return where;
}

// A sound device that never opens (OpenAL Soft's wave file a FIFO that nobody reads) must not
// hold the close at the end of the program: the close returns while the open still waits,
// and the open closes its device itself once it ends.
TEST(OpenAlBeeper, CloseDoesNotWaitForAnOpenThatNeverEnds) {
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
  std::promise<pid_t> opener_id;
  // Joined on any way out, so that a failed assertion below is reported, not a terminate.
  std::jthread opener([&] {
    opener_id.set_value(static_cast<pid_t>(syscall(SYS_gettid)));
    beeper.open();
  });
  const pid_t opener_thread = opener_id.get_future().get();
  for (int i = 0; i < 1000 && sleeping_in(opener_thread) != "wait_for_partner"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::future<void> tone = std::async(std::launch::async, [&] { beeper.start_tone(); });
  std::future<void> close = std::async(std::launch::async, [&] { beeper.close(); });
  // A hang detector, not a measure: a close held by the open never returns at all.
  EXPECT_EQ(close.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(tone.wait_for(std::chrono::seconds(20)), std::future_status::ready)
      << "a tone waiting for the open ends at the close";

  // Now the device opens, and the open shows it was under way all along.
  const int reader = ::open(fifo.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  std::string wave;
  char buffer[4096];
  for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;) {
    wave.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(reader);
  opener.join();
  close.wait();
  tone.wait();
  EXPECT_EQ(wave.substr(0, 4), "RIFF");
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

  OpenAlBeeper beeper;
  beeper.open();
  EXPECT_TRUE(beeper.resting()) << "before the first tone";
  beeper.start_tone();
  EXPECT_FALSE(beeper.resting());
  beeper.tone_over();
  // A hang detector, not a measure: the rest comes a fraction of a second after the tone.
  for (int i = 0; i < 1000 && !beeper.resting(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(beeper.resting()) << "after the tone";
  beeper.start_tone();
  EXPECT_FALSE(beeper.resting()) << "the next tone";
  beeper.close();
  EXPECT_FALSE(beeper.resting());
  unlink(conf.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace imcalc
