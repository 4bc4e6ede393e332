#include "platform/spool_queue.h"

#include <algorithm>
#include <cstdio>

#include "platform/printer_page.h"
#include "platform/wait_until.h"

namespace imcalc {

namespace {

void copy_lines(std::span<const std::string> from, std::array<std::string, page_lines>& to) {
  for (std::size_t i = 0; i < to.size(); ++i) {
    // The same length as before, so no allocation.
    to[i].assign(i < from.size() ? from[i] : std::string_view{});
    to[i].resize(page_columns, ' ');
  }
}

}  // namespace

SpoolQueue::SpoolQueue(Spooler& printing, Clock& clock, std::ostream& errors)
    : printing_(printing), clock_(clock), errors_(errors), slots_(capacity) {
  for (Slot& slot : slots_) {
    for (std::string& line : slot.lines) line.assign(page_columns, ' ');
  }
  for (std::string& line : lines_) line.assign(page_columns, ' ');
  pixels_.assign(static_cast<std::size_t>(sheet_width_px) * sheet_height_px, 255);
}

PrintOutcome SpoolQueue::send_sheet(const Sheet& sheet, std::string_view job_name) {
  int number = 0;
  {
    const std::lock_guard guard(lock_);
    number = ++handed_over_;
    if (count_ < capacity) {
      Slot& slot = slots_[static_cast<std::size_t>((first_ + count_) % capacity)];
      slot.number = number;
      // A name as short as the page's own is kept in the string itself.
      slot.job_name.assign(job_name);
      copy_lines(sheet.lines, slot.lines);
      ++count_;
      number = 0;
    }
  }
  if (number != 0) {
    report(number, PrintOutcome::queue_full);
    return PrintOutcome::queue_full;
  }
  changed_.ring();
  return PrintOutcome::taken;
}

void SpoolQueue::end_sends_within(int ms) {
  std::int64_t left_ms = 0;
  {
    const std::lock_guard guard(lock_);
    end_ms_ = std::min(end_ms_, clock_.now_ms() + ms);
    left_ms = std::max<std::int64_t>(end_ms_ - clock_.now_ms(), 0);
  }
  printing_.end_sends_within(static_cast<int>(left_ms));
  changed_.ring();
}

void SpoolQueue::finish() {
  std::int64_t end_ms = 0;
  {
    const std::lock_guard guard(lock_);
    finishing_ = true;
    end_ms = end_ms_;
  }
  changed_.ring();
  // With no limit set, the deadline lies beyond any wait.
  wait_until(clock_, changed_, end_ms, [this] {
    const std::lock_guard guard(lock_);
    return idle_locked();
  });
  // What is left when the time is up: the sheet in flight, then those queued.
  {
    const std::lock_guard guard(lock_);
    if (sending_ != 0) report(sending_, PrintOutcome::out_of_time);
    sending_ = 0;
    for (; count_ > 0; --count_, first_ = (first_ + 1) % capacity) {
      report(slots_[static_cast<std::size_t>(first_)].number, PrintOutcome::out_of_time);
    }
  }
}

void SpoolQueue::run() {
  for (;;) {
    int number = 0;
    wait_until(clock_, changed_, [this] {
      const std::lock_guard guard(lock_);
      return count_ > 0 || finishing_;
    });
    {
      const std::lock_guard guard(lock_);
      if (count_ == 0) {
        if (finishing_) return;
        continue;
      }
      Slot& slot = slots_[static_cast<std::size_t>(first_)];
      number = slot.number;
      lines_.swap(slot.lines);
      job_name_.swap(slot.job_name);
      first_ = (first_ + 1) % capacity;
      --count_;
      sending_ = number;
    }
    draw_sheet_image(lines_, pixels_);
    const PrintOutcome outcome = printing_.send_sheet(Sheet{pixels_, lines_}, job_name_);
    bool reported_already = false;
    {
      const std::lock_guard guard(lock_);
      // The end may have given it up meanwhile, and said so.
      reported_already = sending_ != number;
      sending_ = 0;
    }
    if (outcome != PrintOutcome::taken && !reported_already) report(number, outcome);
    changed_.ring();
  }
}

void SpoolQueue::report(int number, PrintOutcome outcome) {
  // One write a line, made without allocating.
  char line[256];
  const std::string_view reason = print_failure(outcome);
  const int length = std::snprintf(line, sizeof line, "imcalc: sheet %d was not printed: %.*s\n",
                                   number, static_cast<int>(reason.size()), reason.data());
  if (length <= 0) return;
  const std::lock_guard guard(errors_lock_);
  errors_.write(line, std::min<std::streamsize>(length, sizeof line - 1));
  errors_.flush();
}

}  // namespace imcalc
