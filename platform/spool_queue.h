#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backends.h"
#include "platform/doorbell.h"

namespace imcalc {

// The printing system's side of the printer page: each sheet handed over is queued, in order,
// and a spool thread sends it on to the print spooler, so that neither the program thread nor
// the background's ten-second rule ever waits for a print server. A sheet that is not printed
// (no server, a server that gave up or timed out, the queue full) is one line on `errors`:
// "imcalc: sheet N was not printed: REASON", N counting the sheets of the run from 1.
class SpoolQueue : public Spooler {
 public:
  // Sheets waiting beyond the one being sent; one more is not printed.
  static constexpr int capacity = 64;

  SpoolQueue(Spooler& printing, Clock& clock, std::ostream& errors);
  SpoolQueue(const SpoolQueue&) = delete;
  SpoolQueue& operator=(const SpoolQueue&) = delete;

  // Any thread (the printer page's, under its lock): queues the sheet's characters, from which
  // its image is drawn again when it is sent; never waits and never allocates.
  PrintOutcome send_sheet(const Sheet& sheet, std::string_view job_name) override;
  // Any thread: the sheets queued and the one being sent have `ms` from now at most; a later
  // call never gives them more.
  void end_sends_within(int ms) override;
  // At the end: waits until every sheet has been sent, or the limit of end_sends_within has
  // passed; each sheet left then is one line on `errors`.
  void finish() override;

  // The spool thread: sends the queued sheets in order; returns once finish has begun and
  // nothing is left to send.
  void run();

 private:
  struct Slot {
    int number = 0;
    std::string job_name;
    std::array<std::string, page_lines> lines;
  };

  void report(int number, PrintOutcome outcome);
  bool idle_locked() const { return count_ == 0 && sending_ == 0; }

  Spooler& printing_;
  Clock& clock_;
  std::ostream& errors_;
  // Rings at each sheet queued, each send's end, and the start of the end.
  Doorbell changed_;
  std::mutex lock_;
  // Guarded by lock_: a ring of `capacity` slots, made whole at the start so that a sheet
  // handed over allocates nothing; the sheet in flight (0: none); the end.
  std::vector<Slot> slots_;
  int first_ = 0;
  int count_ = 0;
  int handed_over_ = 0;
  int sending_ = 0;
  bool finishing_ = false;
  std::int64_t end_ms_ = std::numeric_limits<std::int64_t>::max();
  // The spool thread's own: the sheet being sent.
  std::string job_name_;
  std::array<std::string, page_lines> lines_;
  std::vector<std::uint8_t> pixels_;
  // Guards errors_, written by the page's thread and the spool thread.
  std::mutex errors_lock_;
};

}  // namespace imcalc
