#!/usr/bin/env bash
# System tests of the report through the spooler: to a cupsd of the test's own that keeps
# each job as a PDF (long reports, a server paused or restarted, a close with sheets still
# queued), no printer or one that refuses, print servers that never answer, and a standard
# error that nobody reads.
#
#   printing_test.sh CASE IMCALC PICTURE_CHECK WM_DELETE TRANSCRIPT_DRIVER
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/common.sh"

# A report of 95 sheets: five transmitters, order 99, a window 35 MHz wide, up to the action
# menu; and the same keys for the transcript driver, leaving the program after it.
long_report_answers=("" "" 1 2 3 4 5 500 35 99 "")
long_report_keys='\n\n1\n2\n3\n4\n5\n500\n35\n99\n\nP\n4\n'
long_report_sheets=95
# Order 9 around 150 MHz: 80 rows, two full sheets at their form feeds and a third left on the
# page with the end mark.
three_sheet_answers=("" "" 150 0 0 0 0 150 2 9 "")
three_sheet_keys='\n\n150\n0\n0\n0\n0\n150\n2\n9\n\nP\n4\n'

printed_count() {
  ls "$work/out" | grep -c '\.pdf$'
}

# Every sheet printed once and in order: the documents, oldest job first, are COUNT, and each
# is, pixel for pixel at the sheet's size, the transcript driver's sheet of the same number
# for the key script KEYS (printf escapes).
expect_printed_as_driver() {
  local keys=$1 count=$2 n=0 pdf expected differ
  command -v pdftoppm > /dev/null || skip "pdftoppm not found: install poppler-utils"
  rm -rf "$work/expected"
  mkdir -p "$work/expected"
  # shellcheck disable=SC2059
  printf "$keys" | "$transcript_driver" --sheets "$work/expected" > /dev/null || fail "transcript driver failed"
  mapfile -t pdfs < <(ls "$work/out" | grep '\.pdf$' | sort -n)
  [ "${#pdfs[@]}" -eq "$count" ] || fail "$count sheets due, ${#pdfs[@]} printed: ${pdfs[*]}"
  for pdf in "${pdfs[@]}"; do
    n=$((n + 1))
    expected=$(printf '%s/expected/sheet-%03d.pgm' "$work" "$n")
    pdftoppm -gray -scale-to-x 640 -scale-to-y 960 -singlefile "$work/out/$pdf" "$work/printed"
    # The right sheet differs in no pixel; the one next to it, in thousands.
    differ=$(compare -fuzz 50% -metric AE "$work/printed.pgm" "$expected" null: 2>&1)
    awk -v d="$differ" 'BEGIN { exit !(d < 100) }' ||
      fail "printed document $n (job $pdf) is not sheet $n: $differ pixels differ"
  done
  echo "$count sheets printed, each once and in order"
}

# Starts a report with ANSWERS... and P, and waits for the action menu after it.
report_to_menu() {
  type_answers "$@"
  xdotool type P
  xdotool key Return
  expect_screen "${typed}P\\n"
}

# Sends the close and waits for the process to end; took_ms is how long that took.
close_and_time() {
  local start
  start=$(date +%s%N)
  "$wm_delete" "$window" || fail "could not send WM_DELETE_WINDOW"
  for _ in $(seq 3000); do kill -0 "$app_pid" 2> /dev/null || break; sleep 0.02; done
  took_ms=$((($(date +%s%N) - start) / 1000000))
}

case $case_name in
  report_to_pdf)
    command -v pdftoppm > /dev/null && command -v pdfinfo > /dev/null ||
      skip "pdftoppm and pdfinfo not found: install poppler-utils"
    . "$scripts/cups_queue.sh"
    cups_queue_start "$work"
    start_app
    type_answers "${report_answers[@]}"
    # Leaving at once sends the last sheet without waiting ten seconds.
    xdotool type 4
    xdotool key Return
    expect_exit 0
    cups_queue_wait_for "$work" 1
    pdfs=("$work"/out/*.pdf)
    [ "${#pdfs[@]}" -eq 1 ] || fail "expected one PDF job, found: $(ls "$work/out")"
    info=$(pdfinfo "${pdfs[0]}")
    grep -Eq '^Pages: +1$' <<< "$info" || fail "not one page: $info"
    [ "$(cat "${pdfs[0]%.pdf}.title")" = Document ] || fail "not titled Document: $(cat "${pdfs[0]%.pdf}.title")"
    # The sheet as the transcript driver draws it, and the printed page at the same size.
    mkdir -p "$work/expected"
    printf '\n\n146.94\n147.36\n0\n0\n0\n146.52\n0.03\n3\n\nP\n4\n' |
      "$transcript_driver" --sheets "$work/expected" > /dev/null || fail "transcript driver failed"
    pdftoppm -gray -scale-to-x 640 -scale-to-y 960 -singlefile "${pdfs[0]}" "$work/printed"
    ink=$(convert "$work/expected/sheet-001.pgm" -negate -format '%[fx:mean*w*h]' info:)
    differ=$(compare -fuzz 50% -metric AE "$work/printed.pgm" "$work/expected/sheet-001.pgm" null: 2>&1)
    echo "sheet: $ink black pixels drawn, $differ pixels differ on paper"
    awk -v i="$ink" 'BEGIN { exit !(i > 1000) }' || fail "the sheet has no ink"
    awk -v d="$differ" -v i="$ink" 'BEGIN { exit !(d < i / 20) }' || fail "the printed page differs in $differ pixels"
    ;;
  report_long)
    # A report of about a hundred sheets on a healthy server: each sheet printed once, in
    # order, while the program waits at the action menu.
    . "$scripts/cups_queue.sh"
    cups_queue_start "$work"
    start_app
    start=$(date +%s%N)
    report_to_menu "${long_report_answers[@]}"
    cups_queue_wait_for "$work" "$long_report_sheets" 240
    echo "$(printed_count) sheets printed $((($(date +%s%N) - start) / 1000000)) ms after the report began"
    xdotool type 4
    xdotool key Return
    expect_exit 0
    expect_printed_as_driver "$long_report_keys" "$long_report_sheets"
    ;;
  report_close)
    # The window closed while most of a long report's sheets wait in the spool queue: the
    # window goes at once, every sheet is still printed, once and in order, and nothing is
    # said.
    . "$scripts/cups_queue.sh"
    cups_queue_start "$work"
    start_app
    report_to_menu "${long_report_answers[@]}"
    echo "$(printed_count) sheets printed at the close"
    "$wm_delete" "$window" || fail "could not send WM_DELETE_WINDOW"
    wait_for bash -c "! xwininfo -id $window > /dev/null 2>&1" || fail "the window stays while the sheets go out"
    expect_exit 0
    cups_queue_wait_for "$work" "$long_report_sheets" 60
    expect_printed_as_driver "$long_report_keys" "$long_report_sheets"
    ;;
  report_server_paused)
    # The print server paused for 20 s in the middle of a report, then let go on: every sheet,
    # those due while it was paused among them, is printed once and in order.
    . "$scripts/cups_queue.sh"
    cups_queue_start "$work"
    start_app
    type_answers "${long_report_answers[@]}"
    xdotool type P
    xdotool key Return
    cups_queue_wait_for "$work" 3 60
    kill -STOP "$cups_started_pid"
    echo "paused after $(printed_count) sheets"
    sleep 20
    kill -CONT "$cups_started_pid"
    cups_queue_wait_for "$work" "$long_report_sheets" 240
    xdotool type 4
    xdotool key Return
    expect_exit 0
    expect_printed_as_driver "$long_report_keys" "$long_report_sheets"
    ;;
  report_server_restarted)
    # The print server stopped between two sheets and started again after the next one fell
    # due (the last sheet of a report, ten seconds after its end mark): that sheet is printed.
    . "$scripts/cups_queue.sh"
    cups_queue_start "$work"
    start_app
    report_to_menu "${three_sheet_answers[@]}"
    cups_queue_wait_for "$work" 2
    [ "$(printed_count)" -eq 2 ] || fail "not the two sheets of the form feeds: $(ls "$work/out")"
    cups_queue_stop
    sleep 13
    cups_queue_restart
    cups_queue_wait_for "$work" 3
    xdotool type 4
    xdotool key Return
    expect_exit 0
    expect_printed_as_driver "$three_sheet_keys" 3
    ;;
  report_stderr_blocked)
    # Standard error a full pipe that nobody reads, and no print server: the sheet's line at
    # the end blocks its writer, and nobody else; the close still ends the process within 6 s.
    command -v python3 > /dev/null || skip "python3 not found: install python3"
    export CUPS_SERVER=$work/no-cupsd.sock
    app_wrapper=(python3 "$(dirname "$0")/full_stderr.py")
    start_app
    report_to_menu "${report_answers[@]:0:11}"
    close_and_time
    echo "the close took $took_ms ms"
    kill -0 "$app_pid" 2> /dev/null && fail "still running $took_ms ms after the close"
    [ "$took_ms" -le 6000 ] || fail "the process ended $took_ms ms after the close"
    wait "$app_pid"
    status=$?
    app_pid=""
    [ "$status" -eq 0 ] || fail "exit code $status, not 0"
    ;;
  report_without_printer)
    # No server at all, a destination that does not exist (named by LPDEST, by the user's
    # lpoptions), and a queue that rejects jobs: the report runs to the action menu the same
    # way, nothing is printed and the lost sheet is one line that says why, in the server's
    # words where it gave any. The test's server is set up first so that no lpoptions of the
    # machine or the user are read.
    . "$scripts/cups_queue.sh"
    cups_queue_start "$work"
    test_server=$CUPS_SERVER
    for trouble in no_server lpdest lpoptions rejecting; do
      export CUPS_SERVER=$test_server
      unset LPDEST
      rm -f "$HOME/.cups/lpoptions"
      case $trouble in
        no_server)
          export CUPS_SERVER=$work/no-cupsd.sock
          line='the program ended before the print server took it (no print server could be reached)'
          ;;
        lpdest)
          export LPDEST=imcalc-no-such-queue
          line='the destination "imcalc-no-such-queue" named by LPDEST does not exist'
          ;;
        lpoptions)
          mkdir -p "$HOME/.cups"
          echo "Default imcalc-ghost" > "$HOME/.cups/lpoptions"
          line="the destination \"imcalc-ghost\" named by the lpoptions file $HOME/.cups/lpoptions does not exist"
          ;;
        rejecting)
          cupsreject -r "out of paper" PDF || fail "cupsreject failed"
          line='the print server did not take it: Destination "PDF" is not accepting jobs. (the printer says: out of paper)'
          ;;
      esac
      start_app
      type_answers "${report_answers[@]}"
      xdotool type 4
      xdotool key Return
      expect_exit 0 '^imcalc: sheet 1 was not printed: '
      echo "$trouble: $(cat "$work/stderr")"
      [ "$(cat "$work/stderr")" = "imcalc: sheet 1 was not printed: $line" ] ||
        fail "$trouble: not the one line due ($line): $(cat "$work/stderr")"
    done
    cupsaccept PDF
    sleep 1
    [ -z "$(ls "$work/out")" ] || fail "a document arrived: $(ls "$work/out")"
    ;;
  report_stalled_server)
    # A print server that accepts and never answers: each try of the report's first sheet
    # gives up within 4 s and is followed by the next after a pause of at most 2 s, and a close
    # while it is being sent ends the process within 6 s, each sheet not printed its line.
    python3 "$(dirname "$0")/stalled_server.py" "$work/stalled.sock" 150 > "$work/stalled.out" &
    stalled_pid=$!
    for _ in $(seq 100); do grep -q ready "$work/stalled.out" && break; sleep 0.1; done
    export CUPS_SERVER=$work/stalled.sock
    start_app
    # Order 99 with every product inside: a form feed after every 40 rows.
    type_answers "" "" 1 2 3 4 5 5000 10000 99 ""
    xdotool type P
    xdotool key Return
    for _ in $(seq 300); do [ "$(grep -c '^accept' "$work/stalled.out")" -ge 3 ] && break; sleep 0.1; done
    # From one try's connection to the next: what a try costs.
    tries=$(awk '/^accept/ { if (n++) printf "%d ", ($2 - last) * 1000; last = $2 }' "$work/stalled.out")
    echo "tries of the first sheet took (ms): $tries"
    [ "$(wc -w <<< "$tries")" -ge 2 ] || fail "fewer than three tries: $(cat "$work/stalled.out")"
    for ms in $tries; do [ "$ms" -le 6000 ] || fail "a try took $ms ms"; done
    # Halfway through a sheet's send.
    sleep 2
    start=$(date +%s%N)
    "$wm_delete" "$window" || fail "could not send WM_DELETE_WINDOW"
    for _ in $(seq 300); do kill -0 "$app_pid" 2> /dev/null || break; sleep 0.02; done
    took=$((($(date +%s%N) - start) / 1000000))
    echo "the close took $took ms"
    [ "$took" -le 6000 ] || fail "the process ended $took ms after the close"
    # Every sheet handed over is left at the end, in order, the first saying what kept it out.
    expect_exit 0 '^imcalc: sheet [0-9]+ was not printed: the program ended before the print server took it'
    echo "$(wc -l < "$work/stderr") sheets not printed"
    head -n 1 "$work/stderr" | grep -qx 'imcalc: sheet 1 was not printed: the program ended before the print server took it (the print server did not answer in time)' ||
      fail "the first line: $(head -n 1 "$work/stderr")"
    [ "$(cut -d' ' -f3 "$work/stderr" | tr '\n' ' ')" = "$(seq -s ' ' "$(wc -l < "$work/stderr")") " ] ||
      fail "not one line for each sheet, in order: $(cut -d' ' -f3 "$work/stderr" | tr '\n' ' ')"
    kill "$stalled_pid" 2> /dev/null
    ;;
  report_server_unresponsive)
    # A print server that accepts and never answers, then one that accepts nothing (its queue
    # of connections full): the report's two form feeds hand their sheets over at once, so the
    # action menu follows at once and takes keys; the close ends within 6 s, and each of the
    # report's three sheets is one line on standard error.
    for kind in stalled full; do
      python3 "$(dirname "$0")/stalled_server.py" "$work/$kind.sock" 150 $kind > "$work/$kind.out" &
      stalled_pid=$!
      for _ in $(seq 100); do grep -q ready "$work/$kind.out" && break; sleep 0.1; done
      export CUPS_SERVER=$work/$kind.sock
      start_app
      # Order 9 around 150 MHz: 80 rows, two full sheets and a third with the end mark.
      type_answers "" "" 150 0 0 0 0 150 2 9 ""
      xdotool type P
      start=$(date +%s%N)
      xdotool key Return
      expect_screen "${typed}P\\n"
      took=$((($(date +%s%N) - start) / 1000000))
      echo "$kind: the action menu showed $took ms after the Enter"
      [ "$took" -le 1500 ] || fail "$kind: the action menu showed $took ms after the Enter"
      xdotool type 2
      expect_screen "${typed}P\\n2"
      start=$(date +%s%N)
      "$wm_delete" "$window" || fail "could not send WM_DELETE_WINDOW"
      for _ in $(seq 400); do kill -0 "$app_pid" 2> /dev/null || break; sleep 0.02; done
      took=$((($(date +%s%N) - start) / 1000000))
      echo "$kind: the close took $took ms"
      [ "$took" -le 6000 ] || fail "$kind: the process ended $took ms after the close"
      expect_exit 0 '^imcalc: sheet [123] was not printed: '
      cat "$work/stderr"
      [ "$(cut -d' ' -f3 "$work/stderr" | tr '\n' ' ')" = "1 2 3 " ] ||
        fail "$kind: not one line for each of the three sheets: $(cat "$work/stderr")"
      kill "$stalled_pid" 2> /dev/null
    done
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac
echo "ok: $case_name"
