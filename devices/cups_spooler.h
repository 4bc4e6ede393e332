#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/backends.h"

namespace imcalc {

class CupsCalls;

// The machine's steady clock.
Clock& machine_clock();

// Sends each sheet as one PDF job to the CUPS default destination of the moment, and says
// what became of it: taken, refused with the server's words, or not reached (no server, a
// wait past `sheet_ms`, a connection that broke), which is worth trying again. A job that a
// broken send left on the server is settled by the next try of the same sheet, so that no
// sheet is printed twice. The connection is kept from one sheet to the next while it serves.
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
  PrintResult send_sheet(const Sheet& sheet, std::string_view job_name) override;
  // Any thread: every send, the one in flight and those to come, gives up `ms` from now at
  // the latest, or from the last sheet taken after now. A later call sets a new limit, also a
  // later one.
  void end_sends_within(int ms) override;
  // Before the first send: what a name's lookup thread does with a failure of its own.
  void on_failure(std::function<void(std::exception_ptr)> failed);

 private:
  struct Link;
  PrintResult try_sheet(const Sheet& sheet, std::string_view job_name);
  PrintResult send_on(const Sheet& sheet, std::string_view job_name);
  // Makes the kept connection anew; false when none could be made in time.
  bool connect();

  CupsCalls& calls_;
  Clock& clock_;
  // On `clock_`; no limit until end_sends_within is first called, which sets the time that
  // each sheet taken renews.
  std::atomic<std::int64_t> sends_end_ms_;
  std::atomic<int> stall_ms_{0};
  // The job that a broken send left on the server, and the server; 0 when none.
  int unsettled_job_ = 0;
  std::string unsettled_server_;
  // Set by each new limit, so that a connect under way starts again with the time the limit
  // leaves. libcups reads it as a plain int; every access of ours is through std::atomic_ref.
  int connect_cancel_ = 0;
  // The kept connection and the patience it asks; used by one send at a time.
  std::unique_ptr<Link> link_;
};

}  // namespace imcalc
