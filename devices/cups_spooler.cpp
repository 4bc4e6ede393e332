#include "devices/cups_spooler.h"

#include <pthread.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "devices/cups_calls.h"
#include "devices/sheet_pdf.h"
#include "platform/injected_fault.h"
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

static_assert(std::atomic_ref<int>::required_alignment == alignof(int),
              "libcups's cancel flag is a plain int");

bool cancelled(int* cancel) {
  return std::atomic_ref<int>(*cancel).load() != 0;
}

// A name's lookup on a thread of its own, which is left behind if it outlasts the wait.
struct PendingLookup {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  bool abandoned = false;
  http_addrlist_t* addresses = nullptr;
};

// How soon a lookup under way notices the cancel flag, as httpConnect2 notices it within a
// quarter of a second.
constexpr auto cancel_check = std::chrono::milliseconds(100);

// The "Default" line of an lpoptions file: the destination it names, without its instance.
std::optional<std::string> lpoptions_default(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream words(line);
    std::string keyword;
    std::string name;
    if (words >> keyword >> name && strcasecmp(keyword.c_str(), "Default") == 0) {
      return name.substr(0, name.find('/'));
    }
  }
  return std::nullopt;
}

// Which destination was asked for and who named it, looked for as libcups looks for the
// default (which does not tell the name): LPDEST, then PRINTER unless it is "lp", then the
// user's lpoptions, then the system's; otherwise the server has none.
std::string missing_destination_words() {
  const auto named = [](const std::string& name, const std::string& by) {
    return "the destination \"" + name + "\" named by " + by + " does not exist";
  };
  const char* lpdest = std::getenv("LPDEST");
  if (lpdest != nullptr && *lpdest != '\0') return named(lpdest, "LPDEST");
  const char* printer = std::getenv("PRINTER");
  if (printer != nullptr && *printer != '\0' && std::strcmp(printer, "lp") != 0) {
    return named(printer, "PRINTER");
  }
  std::vector<std::string> files;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    files.push_back(std::string(home) + "/.cups/lpoptions");
  }
  const char* server_root = std::getenv("CUPS_SERVERROOT");
  files.push_back(std::string(server_root != nullptr ? server_root : "/etc/cups") + "/lpoptions");
  for (const std::string& file : files) {
    if (const std::optional<std::string> name = lpoptions_default(file)) {
      return named(*name, "the lpoptions file " + file);
    }
  }
  return std::string(print_failure(PrintOutcome::no_destination));
}

class LibCups : public CupsCalls {
 public:
  explicit LibCups(Resolver resolver) : resolver_(std::move(resolver)) {}

  std::string server_for_sheet() override {
    // Per thread in libcups: never let it ask for a password on the terminal.
    cupsSetPasswordCB2(no_password, nullptr);
    // cupsServer() is the host without its port, or a socket path; ippPort() the port.
    return std::string(cupsServer()) + " " + std::to_string(ippPort());
  }
  http_t* connect(const Patience& patience, int* cancel) override {
    const int ms = patience.ms_left();
    if (ms <= 0) return nullptr;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    const std::string host = cupsServer();
    const int port = ippPort();
    http_addrlist_t* addresses = look_up(host, std::to_string(port), end, cancel);
    if (addresses == nullptr) return nullptr;
    const auto ms_left = std::chrono::duration_cast<std::chrono::milliseconds>(
                             end - std::chrono::steady_clock::now())
                             .count();
    // Given the addresses, httpConnect2 does no lookup of its own; it copies them.
    http_t* http = ms_left > 0
                       ? httpConnect2(host.c_str(), port, addresses, AF_UNSPEC, cupsEncryption(), 1,
                                      static_cast<int>(ms_left), cancel)
                       : nullptr;
    httpAddrFreeList(addresses);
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
  bool cancel_job(http_t* http, cups_dest_t* dest, int job_id) override {
    return cupsCancelDestJob(http, dest, job_id) == IPP_STATUS_OK ||
           cupsLastError() == IPP_STATUS_ERROR_NOT_POSSIBLE;
  }
  int job_state(http_t* http, cups_dest_t* dest, int job_id) override {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const char* printer_uri =
        cupsGetOption("printer-uri-supported", dest->num_options, dest->options);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 printer_uri != nullptr ? printer_uri : "ipp://localhost/");
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    static const char* const wanted[] = {"job-state", "job-state-reasons"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr,
                  wanted);
    ipp_t* response = cupsDoRequest(http, request, "/");
    int state = -1;
    if (httpError(http) == 0) {
      state = 0;
      ipp_attribute_t* found = ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
      if (cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE && found != nullptr) {
        state = ippGetInteger(found, 0);
        // Held only while its document is still coming: held for any other reason, the
        // server has the whole sheet and prints it once released.
        ipp_attribute_t* reasons = ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD);
        if (state == IPP_JSTATE_HELD && !ippContainsString(reasons, "job-incoming")) {
          state = IPP_JSTATE_PENDING;
        }
      }
    }
    ippDelete(response);
    return state;
  }
  CupsFailure last_failure(http_t* http, cups_dest_t* dest) override {
    // A request whose connection broke or whose wait was given up leaves the error on the
    // connection; libcups's status then says nothing of the server (a stalled server's
    // default destination is "not found").
    if (http == nullptr || httpError(http) != 0) return {false, {}};
    if (dest == nullptr) return {true, missing_destination_words()};
    std::string words = cupsLastErrorString() != nullptr ? cupsLastErrorString() : "";
    const char* said = printer_state_message(http, dest);
    if (said != nullptr && *said != '\0') words += std::string(" (the printer says: ") + said + ")";
    return {true, words};
  }

  void on_lookup_failure(std::function<void(std::exception_ptr)> failed) override {
    lookup_failed_ = std::move(failed);
  }

 private:
  // The printer's own account of why it refuses (cupsreject -r, cupsdisable -r): asked of the
  // server, as the destination's options do not carry it. Kept in `state_message_`; the
  // request sets libcups's last error anew.
  const char* printer_state_message(http_t* http, cups_dest_t* dest) {
    const char* printer_uri =
        cupsGetOption("printer-uri-supported", dest->num_options, dest->options);
    if (printer_uri == nullptr) return nullptr;
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer_uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-state-message");
    ipp_t* response = cupsDoRequest(http, request, "/");
    ipp_attribute_t* found = ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT);
    state_message_ = found != nullptr && ippGetString(found, 0, nullptr) != nullptr
                         ? ippGetString(found, 0, nullptr)
                         : "";
    ippDelete(response);
    return state_message_.c_str();
  }

  std::string state_message_;
  // The server's addresses, or null when the lookup fails, is cancelled or lasts past `end`.
  // A lookup of the same name still under way from an earlier try is waited on rather than
  // started again, so at most one is ever left behind.
  http_addrlist_t* look_up(const std::string& host, const std::string& port,
                           std::chrono::steady_clock::time_point end, int* cancel) {
    // A socket path is no name to look up.
    if (host.starts_with('/')) return httpAddrGetList(host.c_str(), AF_UNSPEC, port.c_str());
    const std::string name = host + " " + port;
    if (!under_way_ || under_way_name_ != name) {
      give_up_lookup();
      under_way_ = start_lookup(host, port);
      if (!under_way_) return nullptr;
      under_way_name_ = name;
    }
    const std::shared_ptr<PendingLookup> lookup = under_way_;
    std::unique_lock<std::mutex> lock(lookup->mutex);
    while (!lookup->done) {
      const auto now = std::chrono::steady_clock::now();
      // Left under way for the next try.
      if (now >= end || cancelled(cancel)) return nullptr;
      lookup->answered.wait_until(lock, std::min(end, now + cancel_check));
    }
    http_addrlist_t* addresses = std::exchange(lookup->addresses, nullptr);
    lock.unlock();
    under_way_.reset();
    return addresses;
  }

  std::shared_ptr<PendingLookup> start_lookup(const std::string& host, const std::string& port) {
    auto lookup = std::make_shared<PendingLookup>();
    try {
      std::thread([lookup, resolver = resolver_, failed = lookup_failed_, host, port] {
        http_addrlist_t* addresses = nullptr;
        std::exception_ptr failure;
        try {
          addresses = resolver(host, port);
        } catch (...) {
          failure = std::current_exception();
        }
        {
          const std::lock_guard<std::mutex> lock(lookup->mutex);
          if (lookup->abandoned) {
            httpAddrFreeList(addresses);
          } else {
            lookup->addresses = addresses;
          }
          lookup->done = true;
        }
        lookup->answered.notify_one();
        if (failure && failed) failed(failure);
      }).detach();
    } catch (const std::system_error&) {
      return nullptr;
    }
    return lookup;
  }

  // The lookup under way is no longer wanted (another name is): its answer is freed.
  void give_up_lookup() {
    if (!under_way_) return;
    const std::lock_guard<std::mutex> lock(under_way_->mutex);
    under_way_->abandoned = true;
    httpAddrFreeList(std::exchange(under_way_->addresses, nullptr));
    under_way_ = nullptr;
  }

  Resolver resolver_;
  std::function<void(std::exception_ptr)> lookup_failed_;
  // Used by one send at a time: the lookup under way, and the name it looks up.
  std::shared_ptr<PendingLookup> under_way_;
  std::string under_way_name_;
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

// After a call that failed: the server's refusal as `outcome`, its words after `what`, or a
// connection lost. `dest` is null when the destination itself was not found.
PrintResult refused(CupsCalls& calls, http_t* http, PrintOutcome outcome, cups_dest_t* dest,
                    std::string_view what) {
  const CupsFailure failure = calls.last_failure(http, dest);
  if (!failure.answered) return PrintOutcome::connection_lost;
  if (dest == nullptr || failure.words.empty()) return {outcome, failure.words};
  return {outcome, std::string(what) + ": " + failure.words};
}

}  // namespace

CupsCalls& libcups_calls() {
  static LibCups calls([](const std::string& host, const std::string& port) {
    inject_fault("lookup thread");
    return httpAddrGetList(host.c_str(), AF_UNSPEC, port.c_str());
  });
  return calls;
}

std::unique_ptr<CupsCalls> libcups_calls_with(Resolver resolver) {
  return std::make_unique<LibCups>(std::move(resolver));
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

void CupsSpooler::on_failure(std::function<void(std::exception_ptr)> failed) {
  calls_.on_lookup_failure(std::move(failed));
}

void CupsSpooler::end_sends_within(int ms) {
  stall_ms_.store(ms, std::memory_order_relaxed);
  sends_end_ms_.store(clock_.now_ms() + ms, std::memory_order_relaxed);
  std::atomic_ref<int>(connect_cancel_).store(1, std::memory_order_release);
}

PrintResult CupsSpooler::send_sheet(const Sheet& sheet, std::string_view job_name) {
  PrintResult result = try_sheet(sheet, job_name);
  if (result.outcome == PrintOutcome::taken) {
    // At the end, each sheet taken gives those after it the end's whole time again.
    if (const int stall_ms = stall_ms_.load(std::memory_order_relaxed); stall_ms > 0) {
      sends_end_ms_.store(clock_.now_ms() + stall_ms, std::memory_order_relaxed);
    }
    return result;
  }
  if (result.outcome == PrintOutcome::out_of_memory) return result;
  // A sheet whose time ran out says so, whatever failed first: the end of the program's, or
  // its own.
  if (clock_.now_ms() >= sends_end_ms_.load(std::memory_order_relaxed)) {
    return PrintOutcome::out_of_time;
  }
  if (link_->patience.ms_left() == 0) return PrintOutcome::timed_out;
  return result;
}

PrintResult CupsSpooler::try_sheet(const Sheet& sheet, std::string_view job_name) {
  try {
    const SigpipeBlock block_sigpipe;
    const SheetPatience& patience = link_->patience;
    link_->patience.start_sheet(clock_.now_ms() + sheet_ms);
    if (patience.ms_left() == 0) return PrintOutcome::out_of_time;
    const std::string server = calls_.server_for_sheet();
    bool reused = link_->http && server == link_->server && calls_.still_open(link_->http.get());
    if (!reused) link_->http.reset();
    // A job left on another server is out of reach; it holds no whole document.
    if (unsettled_job_ != 0 && unsettled_server_ != server) unsettled_job_ = 0;
    for (;;) {
      if (!link_->http) {
        if (!connect()) return PrintOutcome::no_server;
        link_->server = server;
      }
      const bool job_left = unsettled_job_ != 0;
      PrintResult result = send_on(sheet, job_name);
      if (unsettled_job_ != 0) unsettled_server_ = server;
      if (result.outcome == PrintOutcome::taken) return result;
      // A connection that failed or gave up a sheet is not trusted with the next.
      link_->http.reset();
      // The server may have dropped a kept connection just as the sheet began: a sheet of
      // which it has nothing gets one new connection at once.
      if (result.outcome != PrintOutcome::connection_lost || !reused || job_left ||
          unsettled_job_ != 0 || patience.ms_left() == 0) {
        return result;
      }
      reused = false;
    }
  } catch (const std::bad_alloc&) {
    // The sheet is lost, like any other failure to print it.
    link_->http.reset();
    return PrintOutcome::out_of_memory;
  }
}

bool CupsSpooler::connect() {
  const std::atomic_ref<int> cancel(connect_cancel_);
  for (;;) {
    // Cleared before the time left is read: a limit set after this cancels the connect,
    // and one set before is in the time left.
    cancel.exchange(0, std::memory_order_acquire);
    if (link_->patience.ms_left() == 0) return false;
    link_->http.reset(calls_.connect(link_->patience, &connect_cancel_));
    if (link_->http) return true;
    // Not cancelled by a new limit: the server cannot be reached in time.
    if (cancel.load(std::memory_order_relaxed) == 0) return false;
  }
}

PrintResult CupsSpooler::send_on(const Sheet& sheet, std::string_view job_name) {
  http_t* http = link_->http.get();
  const Patience& patience = link_->patience;
  const Dest dest(calls_.default_dest(http), {&calls_});
  if (!dest) return refused(calls_, http, PrintOutcome::no_destination, nullptr, {});
  if (unsettled_job_ != 0) {
    // The last try broke off with a job on the server: the sheet is printed from it if the
    // server has all of it, or sent anew once it is cancelled, never twice.
    const int state = calls_.job_state(http, dest.get(), unsettled_job_);
    if (state < 0) return PrintOutcome::connection_lost;
    if (state == IPP_JSTATE_PENDING || state == IPP_JSTATE_PROCESSING ||
        state == IPP_JSTATE_STOPPED || state == IPP_JSTATE_COMPLETED) {
      unsettled_job_ = 0;
      return PrintOutcome::taken;
    }
    if (state == IPP_JSTATE_HELD && !calls_.cancel_job(http, dest.get(), unsettled_job_)) {
      const CupsFailure failure = calls_.last_failure(http, dest.get());
      // A held job that will not go never prints: its document never came whole.
      if (!failure.answered) return PrintOutcome::connection_lost;
    }
    unsettled_job_ = 0;
  }
  const DestInfo info(calls_.copy_dest_info(http, dest.get()), {&calls_});
  const std::string dest_name =
      std::string("the destination \"") + (dest->name != nullptr ? dest->name : "") + "\"";
  if (!info)
    return refused(calls_, http, PrintOutcome::no_destination, dest.get(),
                   dest_name + " could not be asked");
  cups_size_t media{};
  if (!calls_.media_default(http, dest.get(), info.get(), media)) {
    const PrintResult result = refused(calls_, http, PrintOutcome::no_destination, dest.get(), {});
    if (result.outcome != PrintOutcome::no_destination) return result;
    return {PrintOutcome::no_destination, dest_name + " gives no paper size to print on"};
  }
  const std::optional<std::string> pdf = make_sheet_pdf(sheet, media);
  if (!pdf) return PrintOutcome::no_pdf;
  const std::string name(job_name);
  int job_id = 0;
  if (!calls_.create_job(http, dest.get(), info.get(), name.c_str(), job_id)) {
    return refused(calls_, http, PrintOutcome::not_taken, dest.get(),
                   print_failure(PrintOutcome::not_taken));
  }
  // Until the server has said it has the whole document, the job may hold part of the sheet.
  unsettled_job_ = job_id;
  if (calls_.start_document(http, dest.get(), info.get(), job_id, name.c_str())) {
    const bool written = calls_.write_data(http, pdf->data(), pdf->size());
    // The document's request is ended either way; only a whole one counts.
    if (calls_.finish_document(http, dest.get(), info.get()) && written) {
      unsettled_job_ = 0;
      return PrintOutcome::taken;
    }
  }
  PrintResult result = refused(calls_, http, PrintOutcome::not_taken, dest.get(),
                               print_failure(PrintOutcome::not_taken));
  // A connection that broke leaves the job for the next try to settle; a server that refused
  // the document is told to drop the job.
  if (result.outcome == PrintOutcome::not_taken) {
    if (patience.ms_left() > 0) calls_.cancel_job(http, dest.get(), job_id);
    unsettled_job_ = 0;
  }
  return result;
}

}  // namespace imcalc
