// The real connect to the print server, with the name lookup in the test's hands; only
// loopback addresses are ever connected to.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "devices/cups_calls.h"
#include "devices/cups_spooler.h"
#include "platform/backends.h"

namespace imcalc {
namespace {

class FixedPatience : public Patience {
 public:
  explicit FixedPatience(int ms) : ms_(ms) {}
  int ms_left() const override { return ms_; }

 private:
  int ms_;
};

// A TCP socket on 127.0.0.1 at a port of the kernel's choosing: listening, the kernel
// completes connects to it; not listening, it refuses them.
class LoopbackPort {
 public:
  explicit LoopbackPort(bool listening) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), length), 0);
    if (listening) {
      EXPECT_EQ(listen(fd_, 4), 0);
    }
    EXPECT_EQ(getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length), 0);
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackPort() { close(fd_); }
  LoopbackPort(const LoopbackPort&) = delete;
  LoopbackPort& operator=(const LoopbackPort&) = delete;
  std::string port() const { return std::to_string(port_); }

 private:
  int fd_;
  int port_ = 0;
};

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// The server is named "localhost" at a port that refuses connects; the lookups are the
// test's, and those still held are let go at its end.
class LibCupsConnect : public testing::Test {
 protected:
  LibCupsConnect() { cupsSetServer(("localhost:" + refusing_.port()).c_str()); }
  ~LibCupsConnect() override {
    {
      const std::lock_guard<std::mutex> lock(held_->mutex);
      held_->let_go = true;
    }
    held_->changed.notify_all();
    cupsSetServer(nullptr);
  }

  // Each lookup records what it was asked, then answers the addresses of 127.0.0.1 at
  // `answer_port` after `after_ms`, or never when `answer_port` is empty.
  Resolver resolver(std::string answer_port, int after_ms = 0) {
    return [held = held_, answer_port, after_ms](const std::string& host, const std::string& port) {
      std::unique_lock<std::mutex> lock(held->mutex);
      held->asked.push_back(host + " " + port);
      const auto let_go = [&] { return held->let_go; };
      if (answer_port.empty()) {
        held->changed.wait(lock, let_go);
        return static_cast<http_addrlist_t*>(nullptr);
      }
      held->changed.wait_for(lock, std::chrono::milliseconds(after_ms), let_go);
      return httpAddrGetList("127.0.0.1", AF_INET, answer_port.c_str());
    };
  }
  std::vector<std::string> asked() {
    const std::lock_guard<std::mutex> lock(held_->mutex);
    return held_->asked;
  }

  struct Held {
    std::mutex mutex;
    std::condition_variable changed;
    bool let_go = false;
    std::vector<std::string> asked;
  };
  std::shared_ptr<Held> held_ = std::make_shared<Held>();
  LoopbackPort refusing_{false};
};

TEST_F(LibCupsConnect, ALookupThatNeverAnswersIsLeftWhenTheTimeIsUp) {
  const std::unique_ptr<CupsCalls> cups = libcups_calls_with(resolver(""));
  const FixedPatience patience(300);
  int cancel = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(cups->connect(patience, &cancel), nullptr);
  const double took_ms = ms_since(start);
  EXPECT_GE(took_ms, 299.0);
  EXPECT_LT(took_ms, 1300.0);
  EXPECT_EQ(asked(), std::vector<std::string>{"localhost " + refusing_.port()});
}

// A retry after a lookup that outlasted its try waits on that lookup instead of starting
// another: however many sheets try, one lookup of the name is left behind; and an answer that
// comes between two tries is the next try's.
TEST_F(LibCupsConnect, ARetryWaitsOnTheLookupAlreadyUnderWay) {
  {
    const std::unique_ptr<CupsCalls> cups = libcups_calls_with(resolver(""));
    const FixedPatience patience(50);
    int cancel = 0;
    for (int sheet = 0; sheet < 3; ++sheet) EXPECT_EQ(cups->connect(patience, &cancel), nullptr);
    EXPECT_EQ(asked().size(), 1u);
  }
  {
    const std::lock_guard<std::mutex> lock(held_->mutex);
    held_->asked.clear();
  }
  const LoopbackPort listening(true);
  const std::unique_ptr<CupsCalls> cups = libcups_calls_with(resolver(listening.port(), 300));
  int cancel = 0;
  EXPECT_EQ(cups->connect(FixedPatience(50), &cancel), nullptr);
  http_t* http = cups->connect(FixedPatience(5000), &cancel);
  ASSERT_NE(http, nullptr);
  cups->close(http);
  EXPECT_EQ(asked().size(), 1u);
}

// A lookup that throws is handed to the program's hook, which ends it in order; the sheet's
// connect fails.
TEST_F(LibCupsConnect, ALookupThatThrowsIsHandedOn) {
  const std::unique_ptr<CupsCalls> cups =
      libcups_calls_with([](const std::string&, const std::string&) -> http_addrlist_t* {
        throw std::runtime_error("no memory for the name");
      });
  std::mutex lock;
  std::condition_variable handed;
  std::exception_ptr failure;
  cups->on_lookup_failure([&](std::exception_ptr thrown) {
    const std::lock_guard<std::mutex> guard(lock);
    failure = thrown;
    handed.notify_all();
  });
  int cancel = 0;
  EXPECT_EQ(cups->connect(FixedPatience(5000), &cancel), nullptr);
  std::unique_lock<std::mutex> guard(lock);
  // A hang detector, not a measure.
  ASSERT_TRUE(handed.wait_for(guard, std::chrono::seconds(20), [&] { return failure != nullptr; }));
  EXPECT_THROW(std::rethrow_exception(failure), std::runtime_error);
}

// The named port refuses: only the looked-up addresses reach the listening one.
TEST_F(LibCupsConnect, ASlowLookupIsWaitedForAndItsAddressesAreConnectedTo) {
  const LoopbackPort listening(true);
  const std::unique_ptr<CupsCalls> cups = libcups_calls_with(resolver(listening.port(), 200));
  int cancel = 0;
  const FixedPatience patience(5000);
  http_t* http = cups->connect(patience, &cancel);
  ASSERT_NE(http, nullptr);
  cups->close(http);
}

// The close's limit reaches a send whose server name is still being looked up.
TEST_F(LibCupsConnect, ACloseCutsASendWhoseServerNameNeverAnswers) {
  const std::unique_ptr<CupsCalls> cups = libcups_calls_with(resolver(""));
  CupsSpooler spooler(*cups);
  const std::vector<std::string> lines(page_lines, std::string(page_columns, ' '));
  std::thread close([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    spooler.end_sends_within(100);
  });
  const auto start = std::chrono::steady_clock::now();
  spooler.send_sheet(Sheet{lines}, "Document");
  const double took_ms = ms_since(start);
  close.join();
  EXPECT_LT(took_ms, CupsSpooler::sheet_ms / 2.0);
  EXPECT_FALSE(asked().empty());
}

}  // namespace
}  // namespace imcalc
