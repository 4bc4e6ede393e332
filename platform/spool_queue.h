#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backends.h"
#include "platform/doorbell.h"

namespace imcalc {

// The printing system's side of the printer page, as a print spooler's queue: each sheet handed
// over is kept, in order, until the print server has taken it, and a spool thread sends it on,
// so that neither the program thread nor the background's ten-second rule waits for the
// server. A sheet the server cannot take for now (it cannot be reached, does not answer in
// time, or breaks the connection) stays first and is tried again after a pause; only an answer
// that settles it loses a sheet. Each sheet not printed is one line on `errors`, written by the
// spool thread alone and outside every lock: "imcalc: sheet N was not printed: REASON", N
// counting the sheets of the run from 1.
class SpoolQueue : public Spooler {
 public:
  // The sheets kept at most, the one being sent among them, by their characters alone (4,800
  // bytes each); a hand-off beyond waits for room.
  static constexpr int default_capacity = 256;
  // Room the end has beyond the capacity, so that neither the hand-off that the close cut short
  // nor the end's last page waits: the program thread hands over at most two more sheets
  // before it stops, and the end one.
  static constexpr int end_reserve = 4;
  // The pause before a sheet is tried again doubles from the first to the last.
  static constexpr int first_retry_ms = 100;
  static constexpr int last_retry_ms = 2000;
  // How long the end waits for the lines of the sheets given up, past its limit.
  static constexpr int lines_grace_ms = 200;

  // `room_bell`, if given, rings when room is made after has_room said there was none.
  SpoolQueue(Spooler& printing, Clock& clock, std::ostream& errors, Doorbell* room_bell = nullptr,
             int capacity = default_capacity);
  SpoolQueue(const SpoolQueue&) = delete;
  SpoolQueue& operator=(const SpoolQueue&) = delete;

  // Any thread (the printer page's, under its lock): keeps the sheet's characters, in slots
  // made at the start so that nothing is allocated. Waits for room while the queue is full,
  // until the end begins.
  PrintResult send_sheet(const Sheet& sheet, std::string_view job_name) override;
  bool has_room() override;
  // Any thread: the end has begun. From now on the sheets are given up once the print server
  // has taken none for `ms`; a later call never gives them more.
  void end_sends_within(int ms) override;
  // At the end: waits until every sheet has been sent or given up and said so, or until the
  // end's limit (and lines_grace_ms) has passed, or the spool thread has ended.
  void finish() override;
  std::optional<std::int64_t> finished_by_ms() override;

  // The spool thread: sends the sheets in order; returns once finish has begun and nothing is
  // left, or every sheet left has been given up. A failure of its own goes to the on_failure
  // hook, or is thrown on where there is none.
  void run();
  // Before run.
  void on_failure(std::function<void(std::exception_ptr)> failed);

 private:
  struct Slot {
    int number = 0;
    std::string job_name;
    std::array<std::string, page_lines> lines;
  };

  int kept_locked() const { return count_ + (sending_ != 0 ? 1 : 0); }
  bool past_end_locked() { return ending_ && clock_.now_ms() >= end_ms_; }
  // Takes the next sheet into the spool thread's own slot; false when there is none.
  bool take_next();
  // The sheet being sent is settled: its slot is free again.
  void settled(bool taken);
  // Gives up the sheet being sent and every one queued, each its line.
  void give_up_all(const PrintResult& last_try);
  void report(int number, const PrintResult& result);
  void send_in_order();

  Spooler& printing_;
  Clock& clock_;
  std::ostream& errors_;
  Doorbell* room_bell_;
  const int capacity_;
  // Rings at each sheet queued, each sheet settled, the start of the end and the spool
  // thread's own end.
  Doorbell changed_;
  std::mutex lock_;
  // Guarded by lock_: a ring of slots, made whole at the start; the sheet being sent (0:
  // none); the end and its limit, moved on by each sheet taken meanwhile.
  std::vector<Slot> slots_;
  int first_ = 0;
  int count_ = 0;
  int handed_over_ = 0;
  int sending_ = 0;
  bool room_wanted_ = false;
  bool ending_ = false;
  int stall_ms_ = 0;
  std::int64_t end_ms_ = std::numeric_limits<std::int64_t>::max();
  bool finishing_ = false;
  bool done_ = false;
  // The spool thread's own: the sheet being sent.
  Slot sheet_;
  std::function<void(std::exception_ptr)> failed_;
};

}  // namespace imcalc
