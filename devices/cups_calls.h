#pragma once

// The seam over libcups: the spooler and the tests that drive it include this, nothing else.

#include <cups/cups.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace imcalc {

// How long the calls of one sheet may still wait for the server; read by any call that waits.
class Patience {
 public:
  virtual ~Patience() = default;
  // Milliseconds left; 0 once the sheet is given up.
  virtual int ms_left() const = 0;
};

struct CupsFailure {
  bool answered = false;
  std::string words;
};

// The few libcups calls that the sheets need, so that a test can make any of them fail.
// All of them go through a connection to the CUPS server, which gives up whenever a wait
// outlasts the patience given to `connect`.
class CupsCalls {
 public:
  virtual ~CupsCalls() = default;
  // Readies this thread's libcups for a sheet (it never asks for a password) and names the
  // server that a new connection would reach now.
  virtual std::string server_for_sheet() = 0;
  // A connection to the server of the moment (CUPS_SERVER, a host[:port] or a socket path,
  // or the client's configuration); null when none could be made in time. As httpConnect2,
  // the name's lookup and the connect wait at most the patience's time at the call, or give
  // up soon after `*cancel` is set (from any thread, through std::atomic_ref). Later waits
  // on the connection give up once `patience` runs out; `patience` outlives the connection.
  virtual http_t* connect(const Patience& patience, int* cancel) = 0;
  // Whether an idle connection is still open, with nothing unread on it.
  virtual bool still_open(http_t* http) = 0;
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
  // Whether the server answered that the job is cancelled (or was already done with).
  virtual bool cancel_job(http_t* http, cups_dest_t* dest, int job_id) = 0;
  // The job's state as the server answers it, IPP_JSTATE_*; 0 when the server does not know
  // the job, -1 when it gave no answer.
  virtual int job_state(http_t* http, cups_dest_t* dest, int job_id) = 0;
  // After a call that failed: whether the server answered at all (a refusal, rather than a
  // connection that broke or a wait given up), and its words; for a destination that does
  // not exist, which one and who named it.
  virtual CupsFailure last_failure(http_t* http, cups_dest_t* dest) = 0;
  // Before any connect: what a name's lookup thread does with a failure of its own (the
  // lookup threw); by default, nothing.
  virtual void on_lookup_failure(std::function<void(std::exception_ptr)> /*failed*/) {}
};

// The addresses of a server's name and port, as httpAddrGetList gives them; null when there
// are none. Called on a thread of its own, it may take any time: a connect that stops
// waiting for it leaves it running, and what it gives later is freed.
using Resolver = std::function<http_addrlist_t*(const std::string& host, const std::string& port)>;

// The real libcups behind CupsCalls, with the system's resolver.
CupsCalls& libcups_calls();
// The real libcups, with names looked up by `resolver`.
std::unique_ptr<CupsCalls> libcups_calls_with(Resolver resolver);

}  // namespace imcalc
