#include "platform/key_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/key_input.h"

namespace imcalc {
namespace {

TEST(KeyBuffer, HoldsFifteenKeysInOrderAndDropsTheSixteenth) {
  KeyBuffer buffer;
  for (int i = 0; i < 15; ++i)
    EXPECT_TRUE(buffer.push(Key::character(static_cast<std::uint8_t>('a' + i))));
  EXPECT_FALSE(buffer.push(Key::character('z')));
  for (int i = 0; i < 15; ++i)
    EXPECT_EQ(buffer.take(), Key::character(static_cast<std::uint8_t>('a' + i)));
  EXPECT_FALSE(buffer.take().has_value());
  EXPECT_TRUE(buffer.push(Key::scan(59)));
  EXPECT_EQ(buffer.take()->bytes(), std::string("\0;", 2));
}

TEST(KeyInput, PauseConsumesTheNextKeyAndEndKeysNeverEnterTheBuffer) {
  KeyBuffer buffer;
  Requests requests;
  KeyInput input(buffer, requests);
  input.press(KeyCommand::pause);
  EXPECT_TRUE(requests.pause_requested());
  input.press(KeyCommand::pause);  // pressed again: still held
  EXPECT_TRUE(requests.pause_requested());
  EXPECT_FALSE(input.press(Key::character('a')));  // resumes, consumed
  EXPECT_FALSE(requests.pause_requested());
  EXPECT_TRUE(buffer.empty());
  EXPECT_TRUE(input.press(Key::character('b')));
  input.press(KeyCommand::ctrl_scroll_lock);
  EXPECT_TRUE(requests.close_requested());
  EXPECT_EQ(buffer.take(), Key::character('b'));
  EXPECT_TRUE(buffer.empty());
}

// One thread types while another reads: every key arrives once, in order. The reader drains
// the buffer until the writer is done and checks what it read after the join, so that a lost,
// repeated or misplaced key fails the test instead of leaving the writer running.
TEST(KeyBuffer, OneWriterOneReaderWithoutALock) {
  KeyBuffer buffer;
  constexpr int count = 20000;
  std::atomic<bool> written{false};
  std::thread writer([&] {
    for (int i = 0; i < count; ++i) {
      while (!buffer.push(Key::character(static_cast<std::uint8_t>(i % 251))))
        std::this_thread::yield();
    }
    written = true;
  });
  std::vector<std::uint8_t> codes;
  codes.reserve(count);
  for (;;) {
    // Looked at before the take, so that an empty buffer after the last push ends the loop.
    const bool done = written;
    if (auto key = buffer.take()) {
      codes.push_back(key->code);
    } else if (done) {
      break;
    } else {
      std::this_thread::yield();
    }
  }
  writer.join();
  ASSERT_EQ(codes.size(), std::size_t{count});
  for (int i = 0; i < count; ++i) ASSERT_EQ(codes[i], i % 251) << "key " << i;
}

}  // namespace
}  // namespace imcalc
