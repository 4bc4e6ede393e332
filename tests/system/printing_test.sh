#!/usr/bin/env bash
# System tests of the report through the spooler: to a cupsd of the test's own that keeps
# each job as a PDF, a close while sheets are sent, no printer, and print servers that never
# answer.
#
#   printing_test.sh CASE IMCALC PICTURE_CHECK WM_DELETE TRANSCRIPT_DRIVER
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/common.sh"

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
  report_close)
    . "$scripts/cups_queue.sh"
    cups_queue_start "$work"
    start_app
    # Order 99 with every product inside: 5,000 sheets, far more than a second sends.
    type_answers "" "" 1 2 3 4 5 5000 10000 99 ""
    xdotool type P
    xdotool key Return
    sleep 1
    "$wm_delete" "$window" || fail "could not send WM_DELETE_WINDOW"
    # The sheets that found the spool queue full are not printed, and say so.
    expect_exit 0 '^imcalc: sheet [0-9]+ was not printed: the spool queue was full$'
    jobs=$(jobs_known_to_cups)
    echo "$jobs sheets sent before the close ended the report"
    [ "$jobs" -ge 1 ] && [ "$jobs" -lt 5000 ] || fail "$jobs jobs"
    ;;
  report_without_printer)
    # No server at all, then a server with no such default destination: the report runs
    # to the action menu the same way, nothing is printed and the lost sheet is one line. The test's server
    # is set up first so that no lpoptions of the machine or the user are read even then.
    . "$scripts/cups_queue.sh"
    cups_queue_start "$work"
    test_server=$CUPS_SERVER
    export CUPS_SERVER=$work/no-cupsd.sock
    start_app
    type_answers "${report_answers[@]}"
    xdotool type 4
    xdotool key Return
    expect_exit 0 '^imcalc: sheet 1 was not printed: no print server could be reached$'
    [ "$(wc -l < "$work/stderr")" -eq 1 ] || fail "not one line: $(cat "$work/stderr")"
    export CUPS_SERVER=$test_server LPDEST=imcalc-no-such-queue
    start_app
    type_answers "${report_answers[@]}"
    xdotool type 4
    xdotool key Return
    expect_exit 0 '^imcalc: sheet 1 was not printed: the print server has no default destination to print on$'
    [ "$(wc -l < "$work/stderr")" -eq 1 ] || fail "not one line: $(cat "$work/stderr")"
    sleep 1
    [ "$(jobs_known_to_cups)" -eq 0 ] || fail "a job was printed: $(lpstat -W all -o)"
    [ -z "$(ls "$work/out")" ] || fail "a document arrived: $(ls "$work/out")"
    ;;
  report_stalled_server)
    # A print server that accepts and never answers: each sheet of a report is given up
    # within 5 s, and a close while a sheet is being sent ends the process within 6 s.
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
    # From one sheet's connection to the next: what a sheet costs.
    sheets=$(awk '/^accept/ { if (n++) printf "%d ", ($2 - last) * 1000; last = $2 }' "$work/stalled.out")
    echo "sheets during the report took (ms): $sheets"
    [ "$(wc -w <<< "$sheets")" -ge 2 ] || fail "fewer than three sheets tried: $(cat "$work/stalled.out")"
    for ms in $sheets; do [ "$ms" -le 5000 ] || fail "a sheet took $ms ms"; done
    # Halfway through a sheet's send.
    sleep 2
    start=$(date +%s%N)
    "$wm_delete" "$window" || fail "could not send WM_DELETE_WINDOW"
    for _ in $(seq 300); do kill -0 "$app_pid" 2> /dev/null || break; sleep 0.02; done
    took=$((($(date +%s%N) - start) / 1000000))
    echo "the close took $took ms"
    [ "$took" -le 6000 ] || fail "the process ended $took ms after the close"
    # Sheets beyond the spool queue, those the server did not take and those left at the end.
    expect_exit 0 '^imcalc: sheet [0-9]+ was not printed: '
    echo "$(wc -l < "$work/stderr") sheets not printed"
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
      [ "$(cut -d' ' -f3 "$work/stderr" | sort | tr '\n' ' ')" = "1 2 3 " ] ||
        fail "$kind: not one line for each of the three sheets: $(cat "$work/stderr")"
      kill "$stalled_pid" 2> /dev/null
    done
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac
echo "ok: $case_name"
