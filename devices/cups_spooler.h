#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/backends.h"

namespace imcalc {

class CupsCalls;

// The machine's steady clock.
Clock& machine_clock();

// Sends each sheet as one PDF job to the CUPS default destination of the moment. A failure
// loses only that sheet, and says why; nothing waits for the printer itself, and a server that
// does not answer, or whose name is not found, costs a sheet at most `sheet_ms`, after which
// it is dropped.
// The connection to the server is kept from one sheet to the next while it serves them.
class CupsSpooler : public Spooler {
 public:
  static constexpr int sheet_ms = 4000;

  // Through libcups, on the machine's clock.
  CupsSpooler();
  // `clock` defaults to the steady clock of the machine.
  explicit CupsSpooler(CupsCalls& calls, Clock* clock = nullptr);
  ~CupsSpooler() override;
  CupsSpooler(const CupsSpooler&) = delete;
  CupsSpooler& operator=(const CupsSpooler&) = delete;

  // One send at a time (the printer page's lock), on any thread.
  PrintOutcome send_sheet(const Sheet& sheet, std::string_view job_name) override;
  // Any thread: every send, the one in flight and those to come, gives up `ms` from now at
  // the latest. A later call sets a new limit, also a later one.
  void end_sends_within(int ms) override;
  // Before the first send: what a name's lookup thread does with a failure of its own.
  void on_failure(std::function<void(std::exception_ptr)> failed);

 private:
  struct Link;
  PrintOutcome try_sheet(const Sheet& sheet, std::string_view job_name);
  // no_destination: the server took nothing of the sheet, which may be tried once more.
  PrintOutcome send_on(const Sheet& sheet, std::string_view job_name);
  // Makes the kept connection anew; false when none could be made in time.
  bool connect();

  CupsCalls& calls_;
  Clock& clock_;
  // On `clock_`; no limit until end_sends_within is first called.
  std::atomic<std::int64_t> sends_end_ms_;
  // Set by each new limit, so that a connect under way starts again with the time the limit
  // leaves. libcups reads it as a plain int; every access of ours is through std::atomic_ref.
  int connect_cancel_ = 0;
  // The kept connection and the patience it asks; used by one send at a time.
  std::unique_ptr<Link> link_;
};

}  // namespace imcalc
