#include "devices/cups_spooler.h"

#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "devices/cups_calls.h"
#include "devices/sheet_pdf.h"
#include "platform/real_clock.h"

namespace imcalc {

namespace {

const char* no_password(const char*, http_t*, const char*, const char*, void*) {
  return nullptr;
}

// Asked whenever a wait on the connection has lasted this long: the server's silence is
// noticed within this time of the sheet's patience running out.
constexpr double wait_check_s = 0.1;

int keep_waiting(http_t*, void* patience) {
  return static_cast<const Patience*>(patience)->ms_left() > 0 ? 1 : 0;
}

class LibCups : public CupsCalls {
 public:
  std::string server_for_sheet() override {
    // Per thread in libcups: never let it ask for a password on the terminal.
    cupsSetPasswordCB2(no_password, nullptr);
    // cupsServer() is the host without its port, or a socket path; ippPort() the port.
    return std::string(cupsServer()) + " " + std::to_string(ippPort());
  }
  http_t* connect(const Patience& patience) override {
    const int ms = patience.ms_left();
    if (ms <= 0) return nullptr;
    http_t* http =
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, ms, nullptr);
    if (http != nullptr) {
      httpSetTimeout(http, wait_check_s, keep_waiting,
                     const_cast<void*>(static_cast<const void*>(&patience)));
    }
    return http;
  }
  bool still_open(http_t* http) override {
    // Readable while idle: the server has closed it, or says something nobody asked for.
    return httpGetFd(http) >= 0 && httpWait(http, 0) == 0;
  }
  void close(http_t* http) override { httpClose(http); }
  cups_dest_t* default_dest(http_t* http) override {
    return cupsGetNamedDest(http, nullptr, nullptr);
  }
  void free_dest(cups_dest_t* dest) override { cupsFreeDests(1, dest); }
  cups_dinfo_t* copy_dest_info(http_t* http, cups_dest_t* dest) override {
    return cupsCopyDestInfo(http, dest);
  }
  void free_dest_info(cups_dinfo_t* info) override { cupsFreeDestInfo(info); }
  bool media_default(http_t* http, cups_dest_t* dest, cups_dinfo_t* info,
                     cups_size_t& size) override {
    // cupsGetDestMediaDefault takes US Letter when the destination carries no "media" option
    // of its own, whatever the printer's default; so the printer's default is asked first.
    const char* name = cupsGetOption("media", dest->num_options, dest->options);
    if (name == nullptr) {
      ipp_attribute_t* media = cupsFindDestDefault(http, dest, info, "media");
      if (media != nullptr) name = ippGetString(media, 0, nullptr);
    }
    if (name != nullptr &&
        cupsGetDestMediaByName(http, dest, info, name, CUPS_MEDIA_FLAGS_DEFAULT, &size) != 0) {
      return true;
    }
    return cupsGetDestMediaDefault(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &size) != 0;
  }
  bool create_job(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, const char* title,
                  int& job_id) override {
    job_id = 0;
    const ipp_status_t status = cupsCreateDestJob(http, dest, info, &job_id, title, 0, nullptr);
    return status <= IPP_STATUS_OK_EVENTS_COMPLETE && job_id > 0;
  }
  bool start_document(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, int job_id,
                      const char* name) override {
    return cupsStartDestDocument(http, dest, info, job_id, name, CUPS_FORMAT_PDF, 0, nullptr, 1) ==
           HTTP_STATUS_CONTINUE;
  }
  bool write_data(http_t* http, const char* data, std::size_t size) override {
    return cupsWriteRequestData(http, data, size) == HTTP_STATUS_CONTINUE;
  }
  bool finish_document(http_t* http, cups_dest_t* dest, cups_dinfo_t* info) override {
    return cupsFinishDestDocument(http, dest, info) <= IPP_STATUS_OK_EVENTS_COMPLETE;
  }
  void cancel_job(http_t* http, cups_dest_t* dest, int job_id) override {
    cupsCancelDestJob(http, dest, job_id);
  }
};

// The sheet's patience: its own time, or less once the orderly end has set a limit.
class SheetPatience : public Patience {
 public:
  SheetPatience(Clock& clock, const std::atomic<std::int64_t>& limit_ms)
      : clock_(clock), limit_ms_(limit_ms) {}
  void start_sheet(std::int64_t end_ms) { end_ms_ = end_ms; }
  int ms_left() const override {
    const std::int64_t end = std::min(end_ms_, limit_ms_.load(std::memory_order_relaxed));
    // Never more than the sheet's own time, so it fits an int.
    return static_cast<int>(std::max<std::int64_t>(end - clock_.now_ms(), 0));
  }

 private:
  Clock& clock_;
  std::int64_t end_ms_ = 0;
  const std::atomic<std::int64_t>& limit_ms_;
};

// What the sheets hold of libcups, each released through the calls that made it, also when
// the sheet is abandoned by an exception.
template <typename T, void (CupsCalls::*release)(T*)>
struct Release {
  CupsCalls* calls;
  void operator()(T* held) const { (calls->*release)(held); }
};
using Connection = std::unique_ptr<http_t, Release<http_t, &CupsCalls::close>>;
using Dest = std::unique_ptr<cups_dest_t, Release<cups_dest_t, &CupsCalls::free_dest>>;
using DestInfo = std::unique_ptr<cups_dinfo_t, Release<cups_dinfo_t, &CupsCalls::free_dest_info>>;

// A server that closes the connection mid-write must not kill the process with SIGPIPE:
// the signal is blocked on this thread for the send and a pending one is swallowed.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~SigpipeBlock() {
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
      const timespec no_wait{0, 0};
      sigtimedwait(&pipe_, nullptr, &no_wait);
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

 private:
  sigset_t pipe_{};
  sigset_t old_{};
};

}  // namespace

CupsCalls& libcups_calls() {
  static LibCups calls;
  return calls;
}

Clock& machine_clock() {
  static RealClock clock;
  return clock;
}

// The connection kept between sheets, the server it reaches and the patience it asks; the
// patience is declared first, as the connection calls it until it is closed.
struct CupsSpooler::Link {
  SheetPatience patience;
  std::string server;
  Connection http;
};

CupsSpooler::CupsSpooler() : CupsSpooler(libcups_calls()) {}

CupsSpooler::CupsSpooler(CupsCalls& calls, Clock* clock)
    : calls_(calls),
      clock_(clock != nullptr ? *clock : machine_clock()),
      sends_end_ms_(std::numeric_limits<std::int64_t>::max()),
      link_(std::make_unique<Link>(Link{SheetPatience(clock_, sends_end_ms_), std::string(),
                                        Connection(nullptr, {&calls_})})) {}

CupsSpooler::~CupsSpooler() = default;

void CupsSpooler::end_sends_within(int ms) {
  sends_end_ms_.store(clock_.now_ms() + ms, std::memory_order_relaxed);
}

void CupsSpooler::send_sheet(const Sheet& sheet, std::string_view job_name) {
  try {
    const SigpipeBlock block_sigpipe;
    const SheetPatience& patience = link_->patience;
    link_->patience.start_sheet(clock_.now_ms() + sheet_ms);
    if (patience.ms_left() == 0) return;
    const std::string server = calls_.server_for_sheet();
    bool reused = link_->http && server == link_->server && calls_.still_open(link_->http.get());
    if (!reused) link_->http.reset();
    for (;;) {
      if (!link_->http) {
        link_->http.reset(calls_.connect(patience));
        if (!link_->http) return;
        link_->server = server;
      }
      const Outcome outcome = send_on(sheet, job_name);
      if (outcome == Outcome::sent) return;
      // A connection that failed or gave up a sheet is not trusted with the next.
      link_->http.reset();
      // The server may have dropped a kept connection just as the sheet began: a sheet it
      // has not taken gets one new connection.
      if (outcome == Outcome::lost || !reused || patience.ms_left() == 0) return;
      reused = false;
    }
  } catch (const std::bad_alloc&) {
    // The sheet is lost, like any other failure to print it.
    link_->http.reset();
  }
}

CupsSpooler::Outcome CupsSpooler::send_on(const Sheet& sheet, std::string_view job_name) {
  http_t* http = link_->http.get();
  const Patience& patience = link_->patience;
  const Dest dest(calls_.default_dest(http), {&calls_});
  if (!dest) return Outcome::not_taken;
  const DestInfo info(calls_.copy_dest_info(http, dest.get()), {&calls_});
  if (!info) return Outcome::not_taken;
  cups_size_t media{};
  if (!calls_.media_default(http, dest.get(), info.get(), media)) return Outcome::not_taken;
  const std::optional<std::string> pdf = make_sheet_pdf(sheet, media);
  if (!pdf) return Outcome::lost;
  const std::string name(job_name);
  int job_id = 0;
  // Past this point the server may hold a job of the sheet: no second try.
  if (!calls_.create_job(http, dest.get(), info.get(), name.c_str(), job_id)) return Outcome::lost;
  if (calls_.start_document(http, dest.get(), info.get(), job_id, name.c_str())) {
    const bool written = calls_.write_data(http, pdf->data(), pdf->size());
    // The document's request is ended either way; only a whole one counts.
    if (calls_.finish_document(http, dest.get(), info.get()) && written) return Outcome::sent;
  }
  // A server that has stopped answering would not hear the cancel either.
  if (patience.ms_left() > 0) calls_.cancel_job(http, dest.get(), job_id);
  return Outcome::lost;
}

}  // namespace imcalc
