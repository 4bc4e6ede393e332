#include "platform/key_buffer.h"

#include <gtest/gtest.h>

#include <thread>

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

// One thread types while another reads: every key arrives once, in order.
TEST(KeyBuffer, OneWriterOneReaderWithoutALock) {
  KeyBuffer buffer;
  constexpr int count = 20000;
  std::thread writer([&] {
    for (int i = 0; i < count; ++i) {
      while (!buffer.push(Key::character(static_cast<std::uint8_t>(i % 251))))
        std::this_thread::yield();
    }
  });
  for (int i = 0; i < count;) {
    if (auto key = buffer.take()) {
      ASSERT_EQ(key->code, i % 251);
      ++i;
    } else {
      std::this_thread::yield();
    }
  }
  writer.join();
}

}  // namespace
}  // namespace imcalc
