/*
 * Runs a bounded, preallocated first-in-first-out queue of printer sheets between the threads that
 * hand them over and one spool thread that passes them to the underlying Spooler. send_sheet fills
 * the slot after the last one queued and rings changed_. run loops in send_in_order: take_next
 * moves the first slot into sheet_, the sheet is sent and retried after doubling pauses, and
 * settled frees its place. end_sends_within sets a deadline that each sheet taken pushes forward;
 * once it has passed, give_up_all reports every sheet left. finish waits on changed_ for done_,
 * which run's guard sets however the thread leaves.
 */
#include "platform/spool_queue.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/injected_fault.h"
#include "platform/wait_until.h"

namespace imcalc {

namespace {

// Positions beyond from.size() become blank lines, and each line is padded with spaces to
// page_columns.
void copy_lines(std::span<const std::string> from, std::array<std::string, page_lines>& to) {
  for (std::size_t i = 0; i < to.size(); ++i) {
    // The same length as before, so no allocation.
    to[i].assign(i < from.size() ? from[i] : std::string_view{});
    to[i].resize(page_columns, ' ');
  }
}

// Gives every line its full width from the start, so the later copies and swaps between sheet_ and
// the slots keep lines of one length.
void make_blank(std::array<std::string, page_lines>& lines) {
  for (std::string& line : lines) line.assign(page_columns, ' ');
}

}  // namespace

// There are capacity + end_reserve slots, so the extra room of the end needs no allocation; sheet_
// is blanked too because take_next swaps its lines into the slots.
SpoolQueue::SpoolQueue(Spooler& printing, Clock& clock, std::ostream& errors, Doorbell* room_bell,
                       int capacity)
    : printing_(printing),
      clock_(clock),
      errors_(errors),
      room_bell_(room_bell),
      capacity_(capacity),
      slots_(static_cast<std::size_t>(capacity + end_reserve)) {
  for (Slot& slot : slots_) make_blank(slot.lines);
  make_blank(sheet_.lines);
}

// The predicate enqueues under lock_, so the room check and the write are one step, and the limit
// rises by end_reserve once ending_ is set. kept_locked counts the sheet being sent, so with
// capacity 256, 255 queued and one sending, a new sheet waits. The result is always taken; a sheet
// that is not printed is reported later on errors.
PrintResult SpoolQueue::send_sheet(const Sheet& sheet, std::string_view job_name) {
  wait_until(clock_, changed_, [&] {
    const std::lock_guard guard(lock_);
    const int room = ending_ ? capacity_ + end_reserve : capacity_;
    if (kept_locked() >= room) return false;
    const int size = static_cast<int>(slots_.size());
    Slot& slot = slots_[static_cast<std::size_t>((first_ + count_) % size)];
    // Numbers start at 1 and run across the whole run; the report lines show them.
    slot.number = ++handed_over_;
    // A name as short as the page's own is kept in the string itself.
    slot.job_name.assign(job_name);
    copy_lines(sheet.lines, slot.lines);
    ++count_;
    return true;
  });
  changed_.ring();
  return PrintOutcome::taken;
}

// Compares against capacity alone, without the end's reserve; a false answer leaves room_wanted_
// set so the next settled rings room_bell_.
bool SpoolQueue::has_room() {
  const std::lock_guard guard(lock_);
  const bool room = kept_locked() < capacity_;
  if (!room) room_wanted_ = true;
  return room;
}

// The deadline only moves earlier: at now 1000, ms 5000 gives end 6000; a later call at 2000 with
// 10000 (end 12000) keeps it, while one with 1000 (end 3000) replaces it and its stall. The same
// limit is passed on, so a send in progress is bound by it too.
void SpoolQueue::end_sends_within(int ms) {
  {
    const std::lock_guard guard(lock_);
    const std::int64_t end_ms = clock_.now_ms() + ms;
    if (!ending_ || end_ms < end_ms_) {
      stall_ms_ = ms;
      end_ms_ = end_ms;
    }
    ending_ = true;
  }
  printing_.end_sends_within(ms);
  changed_.ring();
}

// finishing_ lets send_in_order return once nothing is queued. Each pass takes its limit from the
// current end: a sheet taken meanwhile moves end_ms_, the predicate sees the change and the loop
// starts again with the new limit. Without ending_ the limit is the largest int64, so only done_
// ends the wait.
void SpoolQueue::finish() {
  {
    const std::lock_guard guard(lock_);
    finishing_ = true;
  }
  changed_.ring();
  // The limit moves on with each sheet the server takes; each move rings.
  for (;;) {
    std::int64_t limit_ms = std::numeric_limits<std::int64_t>::max();
    {
      const std::lock_guard guard(lock_);
      if (done_) return;
      if (ending_) limit_ms = end_ms_ + lines_grace_ms;
    }
    const bool moved = wait_until(clock_, changed_, limit_ms, [&] {
      const std::lock_guard guard(lock_);
      return done_ || (ending_ && end_ms_ + lines_grace_ms != limit_ms);
    });
    // A spool thread held up past the limit (a standard error that nobody reads) is left.
    if (!moved) return;
  }
}

// Empty while no end has begun or after the spool thread has ended; otherwise the time at which
// finish stops waiting.
std::optional<std::int64_t> SpoolQueue::finished_by_ms() {
  const std::lock_guard guard(lock_);
  if (!ending_ || done_) return std::nullopt;
  return end_ms_ + lines_grace_ms;
}

// Swaps the lines and name instead of copying them, so the slot gets back sheet_'s old strings of
// the same length. sending_ takes the sheet's number, which is never 0 because numbering starts at
// 1, so kept_locked still counts the sheet until settled.
bool SpoolQueue::take_next() {
  const std::lock_guard guard(lock_);
  if (count_ == 0) return false;
  Slot& slot = slots_[static_cast<std::size_t>(first_)];
  sheet_.number = slot.number;
  sheet_.lines.swap(slot.lines);
  sheet_.job_name.swap(slot.job_name);
  first_ = (first_ + 1) % static_cast<int>(slots_.size());
  --count_;
  sending_ = sheet_.number;
  return true;
}

// A sheet the server takes during the end restarts the stall: end_ms_ becomes now + stall_ms_. The
// room bell is chosen under the lock and rung outside it.
void SpoolQueue::settled(bool taken) {
  bool ring_room = false;
  {
    const std::lock_guard guard(lock_);
    sending_ = 0;
    if (taken && ending_) end_ms_ = clock_.now_ms() + stall_ms_;
    ring_room = std::exchange(room_wanted_, false);
  }
  if (ring_room && room_bell_ != nullptr) room_bell_->ring();
  changed_.ring();
}

void SpoolQueue::run() {
  // However the thread ends, the end no longer waits for it.
  struct Done {
    SpoolQueue& queue;
    ~Done() {
      {
        const std::lock_guard guard(queue.lock_);
        queue.done_ = true;
      }
      queue.changed_.ring();
    }
  } done{*this};
  // With no hook the exception leaves run, and done's destructor still marks the end while it
  // unwinds.
  try {
    send_in_order();
  } catch (...) {
    // Told before the end learns that the thread is gone, so that its line comes first.
    if (!failed_) throw;
    failed_(std::current_exception());
  }
}

void SpoolQueue::on_failure(std::function<void(std::exception_ptr)> failed) {
  failed_ = std::move(failed);
}

// last_try holds the latest retryable failure for the message of a give-up; have_sheet stays true
// across retries, so a failing sheet is sent again before any later one.
void SpoolQueue::send_in_order() {
  PrintResult last_try;
  int retry_ms = first_retry_ms;
  bool have_sheet = false;
  for (;;) {
    if (!have_sheet) {
      bool finished = false;
      // take_next runs inside the predicate, so a sheet queued just before the look is taken
      // instead of slept through; finishing ends the loop only when nothing is left.
      wait_until(clock_, changed_, [&] {
        have_sheet = take_next();
        const std::lock_guard guard(lock_);
        finished = !have_sheet && finishing_;
        return have_sheet || finished;
      });
      if (finished) return;
      last_try = PrintResult();
      retry_ms = first_retry_ms;
    }
    {
      std::unique_lock guard(lock_);
      // Checked before every send, retries included. Past the deadline the sheet being sent and
      // the whole queue are given up; the thread ends only if finish has begun, since sheets can
      // still be handed over until then.
      if (past_end_locked()) {
        const bool finishing = finishing_;
        guard.unlock();
        give_up_all(last_try);
        have_sheet = false;
        if (finishing) return;
        continue;
      }
    }
    inject_fault("spool thread");
    // The send runs without lock_, so hand-offs go on meanwhile.
    const PrintResult result = printing_.send_sheet(Sheet{sheet_.lines}, sheet_.job_name);
    if (result.outcome == PrintOutcome::out_of_time) {
      // The end's limit cut the send short: the rest goes with it.
      give_up_all(last_try);
      have_sheet = false;
      continue;
    }
    // A failure that retrying would not change settles the sheet as not taken, and its own reason
    // is reported.
    if (result.outcome == PrintOutcome::taken || !worth_retrying(result.outcome)) {
      settled(result.outcome == PrintOutcome::taken);
      if (result.outcome != PrintOutcome::taken) report(sheet_.number, result);
      have_sheet = false;
      continue;
    }
    // Kept first, in order, and tried again after a pause that the end's limit cuts short.
    last_try = result;
    // Pauses double after each failure up to last_retry_ms (100, 200, 400, 800, 1600, 2000, 2000)
    // and end early at the deadline; a ring from a new sheet only reruns the predicate.
    std::int64_t pause_end_ms = clock_.now_ms() + retry_ms;
    retry_ms = std::min(retry_ms * 2, last_retry_ms);
    {
      const std::lock_guard guard(lock_);
      if (ending_) pause_end_ms = std::min(pause_end_ms, end_ms_);
    }
    wait_until(clock_, changed_, pause_end_ms, [&] {
      const std::lock_guard guard(lock_);
      return past_end_locked();
    });
  }
}

// Only the sheet being sent carries the last retryable failure in its reason; queued sheets get
// the plain out-of-time reason. Each sheet is settled before its line, so its place is free first.
void SpoolQueue::give_up_all(const PrintResult& last_try) {
  const PrintResult given_up(PrintOutcome::out_of_time);
  // The sheet being sent says what kept it out.
  PrintResult first = given_up;
  if (last_try.outcome != PrintOutcome::taken) {
    first.words =
        std::string(print_failure(PrintOutcome::out_of_time)) + " (" + last_try.reason() + ")";
  }
  settled(false);
  report(sheet_.number, first);
  while (take_next()) {
    settled(false);
    report(sheet_.number, given_up);
  }
}

// The reason is capped at 900 characters so that the line fits in 1024 bytes; snprintf's length
// leaves out the terminator, and the min keeps the write inside the buffer if the line was cut.
void SpoolQueue::report(int number, const PrintResult& result) {
  // One write a line.
  char line[1024];
  const std::string reason = result.reason();
  const int length =
      std::snprintf(line, sizeof line, "imcalc: sheet %d was not printed: %.*s\n", number,
                    static_cast<int>(std::min<std::size_t>(reason.size(), 900)), reason.data());
  if (length <= 0) return;
  errors_.write(line, std::min<std::streamsize>(length, sizeof line - 1));
  errors_.flush();
}

}  // namespace imcalc
