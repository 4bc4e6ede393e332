#pragma once

#include <cups/cups.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/backends.h"

namespace imcalc {

// The few libcups calls that one sheet needs, so that a test can make any of them fail.
// All of them use the calling thread's default connection to the CUPS server.
class CupsCalls {
 public:
  virtual ~CupsCalls() = default;
  // The default destination of the moment, as CUPS decides it; null when there is none.
  virtual cups_dest_t* default_dest() = 0;
  virtual void free_dest(cups_dest_t* dest) = 0;
  // Null when the destination cannot be asked.
  virtual cups_dinfo_t* copy_dest_info(cups_dest_t* dest) = 0;
  virtual void free_dest_info(cups_dinfo_t* info) = 0;
  // The destination's default media with its margins, in hundredths of mm.
  virtual bool media_default(cups_dest_t* dest, cups_dinfo_t* info, cups_size_t& size) = 0;
  // Creates a job; `job_id` is set on success.
  virtual bool create_job(cups_dest_t* dest, cups_dinfo_t* info, const char* title,
                          int& job_id) = 0;
  // Starts the job's one and last document, in PDF.
  virtual bool start_document(cups_dest_t* dest, cups_dinfo_t* info, int job_id,
                              const char* name) = 0;
  virtual bool write_data(const char* data, std::size_t size) = 0;
  virtual bool finish_document(cups_dest_t* dest, cups_dinfo_t* info) = 0;
  virtual void cancel_job(cups_dest_t* dest, int job_id) = 0;
};

// The real libcups behind CupsCalls.
CupsCalls& libcups_calls();

// One PDF page of the media's size, the sheet's image stretched over the printable area
// without smoothing; none when the area is empty or cairo fails.
std::optional<std::string> make_sheet_pdf(const Sheet& sheet, const cups_size_t& media);

// Sends each sheet as one PDF job to the CUPS default destination of the moment. Every
// failure is silent and loses only that sheet; nothing waits for the printer itself.
class CupsSpooler : public Spooler {
 public:
  explicit CupsSpooler(CupsCalls& calls = libcups_calls()) : calls_(calls) {}
  void send_sheet(const Sheet& sheet, std::string_view job_name) override;

 private:
  CupsCalls& calls_;
};

}  // namespace imcalc
