#pragma once

#include <cups/cups.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/backends.h"

namespace imcalc {

// How long the calls of one sheet may still wait for the server; read by any call that waits.
class Patience {
 public:
  virtual ~Patience() = default;
  // Milliseconds left; 0 once the sheet is given up.
  virtual int ms_left() const = 0;
};

// The few libcups calls that one sheet needs, so that a test can make any of them fail.
// All of them go through the sheet's own connection to the CUPS server, which gives up
// whenever a wait outlasts the patience given to `connect`.
class CupsCalls {
 public:
  virtual ~CupsCalls() = default;
  // A connection to the server of the moment (CUPS_SERVER, a host[:port] or a socket path,
  // or the client's configuration); null when none could be made in time.
  virtual http_t* connect(const Patience& patience) = 0;
  virtual void close(http_t* http) = 0;
  // The default destination of the moment, as CUPS decides it; null when there is none.
  virtual cups_dest_t* default_dest(http_t* http) = 0;
  virtual void free_dest(cups_dest_t* dest) = 0;
  // Null when the destination cannot be asked.
  virtual cups_dinfo_t* copy_dest_info(http_t* http, cups_dest_t* dest) = 0;
  virtual void free_dest_info(cups_dinfo_t* info) = 0;
  // The destination's default media with its margins, in hundredths of mm.
  virtual bool media_default(http_t* http, cups_dest_t* dest, cups_dinfo_t* info,
                             cups_size_t& size) = 0;
  // Creates a job; `job_id` is set on success.
  virtual bool create_job(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, const char* title,
                          int& job_id) = 0;
  // Starts the job's one and last document, in PDF.
  virtual bool start_document(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, int job_id,
                              const char* name) = 0;
  virtual bool write_data(http_t* http, const char* data, std::size_t size) = 0;
  virtual bool finish_document(http_t* http, cups_dest_t* dest, cups_dinfo_t* info) = 0;
  virtual void cancel_job(http_t* http, cups_dest_t* dest, int job_id) = 0;
};

// The real libcups behind CupsCalls.
CupsCalls& libcups_calls();
// The machine's steady clock.
Clock& machine_clock();

// One PDF page of the media's size, the sheet's image stretched over the printable area
// without smoothing; none when the area is empty or cairo fails.
std::optional<std::string> make_sheet_pdf(const Sheet& sheet, const cups_size_t& media);

// Sends each sheet as one PDF job to the CUPS default destination of the moment. Every
// failure is silent and loses only that sheet; nothing waits for the printer itself, and a
// server that does not answer costs a sheet at most `sheet_ms`, after which it is dropped.
class CupsSpooler : public Spooler {
 public:
  static constexpr int sheet_ms = 4000;

  // `clock` defaults to the steady clock of the machine.
  explicit CupsSpooler(CupsCalls& calls = libcups_calls(), Clock* clock = nullptr);
  void send_sheet(const Sheet& sheet, std::string_view job_name) override;
  // Any thread: every send, the one in flight and those to come, gives up `ms` from now at
  // the latest. A later call sets a new limit, also a later one.
  void end_sends_within(int ms) override;

 private:
  CupsCalls& calls_;
  Clock& clock_;
  // On `clock_`; no limit until end_sends_within is first called.
  std::atomic<std::int64_t> sends_end_ms_;
};

}  // namespace imcalc
