#!/usr/bin/env bash
# System tests of displays that fail and of ends from outside: no display, none set, one
# without GLX, the display lost with a sheet pending or cut while the program starts, and the
# termination signals with a sheet pending.
#
#   faults_test.sh CASE IMCALC PICTURE_CHECK WM_DELETE TRANSCRIPT_DRIVER
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/common.sh"

case $case_name in
  display_none)
    number=7000
    while [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; do number=$((number + 1)); done
    expect_no_window "^imcalc: cannot open the display \":$number\"\$" env DISPLAY=:$number "$imcalc"
    ;;
  display_unset)
    expect_no_window '^imcalc: no display to open: DISPLAY is not set$' env -u DISPLAY "$imcalc"
    ;;
  display_without_glx)
    Xvfb -displayfd 4 -noreset -extension GLX -screen 0 1024x768x24 -nolisten tcp 4> "$work/bare" 2> /dev/null &
    bare_pid=$!
    until grep -q '^[0-9][0-9]*$' "$work/bare" 2> /dev/null; do
      kill -0 "$bare_pid" 2> /dev/null || fail "Xvfb without GLX did not start"
      sleep 0.05
    done
    bare=:$(cat "$work/bare")
    expect_no_window "^imcalc: the display \"$bare\" has no OpenGL" env DISPLAY="$bare" "$imcalc"
    kill "$bare_pid"
    ;;
  display_lost)
    # Each run on an X server of its own, killed with the report's last sheet pending: the
    # crash this guards against came in only some of the runs.
    [ -z "${IMCALC_TEST_DISPLAY:-}" ] || fail "needs an X server of its own: unset IMCALC_TEST_DISPLAY"
    for run in 1 2 3 4 5 6 7 8 9 10; do
      [ $((run % 2)) -eq 0 ] && signal=KILL || signal=TERM
      "$0" display_lost_once "$imcalc" "$picture_check" "$wm_delete" "$transcript_driver" "$signal" ||
        fail "run $run (X server killed with SIG$signal)"
    done
    ;;
  display_lost_once)
    signal=${6:-KILL}
    . "$scripts/cups_queue.sh"
    cups_queue_start "$work"
    start_app
    type_answers "${report_answers[@]}"
    kill -s "$signal" "$xvfb_pid"
    wait "$xvfb_pid" 2> /dev/null
    xvfb_pid=""
    expect_exit 0
    cups_queue_wait_for "$work" 1
    [ "$(ls "$work/out" | grep -c '\.pdf$')" -eq 1 ] || fail "the pending sheet was not printed"
    ;;
  display_cut)
    # A display that breaks while the program starts, at every step of its start (the check of
    # the display, freeglut's opening, the GLX context, the key reader's connection, the first
    # frame), or that stops answering there: each run on an X server of its own, behind a
    # proxy that drops every connection, or passes nothing more on, after the program has sent
    # that many bytes. Seen through the proxy, the check of the display sends about 4,000
    # bytes, freeglut's connection opens next and the key reader's at about 8,900; the first
    # frame follows.
    [ -z "${IMCALC_TEST_DISPLAY:-}" ] || fail "needs an X server of its own: unset IMCALC_TEST_DISPLAY"
    command -v python3 > /dev/null || skip "python3 not found: install python3"
    for mode in drop stall; do
      for bytes in 1 12 36 100 200 300 2000 3944 4000 4030 4100 4500 6000 7972 8000 8500 8900 8950 9000 9500 10000 12000 300000; do
        "$0" display_cut_once "$imcalc" "$picture_check" "$wm_delete" "$transcript_driver" "$mode" "$bytes" ||
          fail "the display cut ($mode) after $bytes bytes"
      done
    done
    ;;
  display_cut_once)
    mode=$6
    bytes=$7
    x_socket=/tmp/.X11-unix/X$(cat "$work/display")
    proxy_pid=""
    for _ in 1 2 3 4 5; do
      port=$((6200 + RANDOM % 700))
      python3 "$(dirname "$0")/display_proxy.py" "$port" "$x_socket" "$mode" "$bytes" 120 > "$work/proxy.log" 2>&1 &
      proxy_pid=$!
      until grep -q '^ready$' "$work/proxy.log" || ! kill -0 "$proxy_pid" 2> /dev/null; do sleep 0.02; done
      grep -q '^ready$' "$work/proxy.log" && break
      proxy_pid=""
    done
    [ -n "$proxy_pid" ] || fail "no port for the proxy: $(cat "$work/proxy.log")"
    display=127.0.0.1:$((port - 6000))
    DISPLAY=$display "$imcalc" -geometry +0+0 > "$work/stdout" 2> "$work/stderr" &
    app_pid=$!
    # Until the cut; a count past the whole start lets the program reach its first screen.
    deadline=$((SECONDS + 20))
    while ! grep -q '^cut$' "$work/proxy.log" && kill -0 "$app_pid" 2> /dev/null && [ "$SECONDS" -lt "$deadline" ]; do
      sleep 0.02
    done
    cut=no
    grep -q '^cut$' "$work/proxy.log" && cut=yes
    signal_sent=no
    if [ "$mode" = stall ] || [ "$cut" = no ]; then
      sleep 0.3
      kill -0 "$app_pid" 2> /dev/null && { kill -TERM "$app_pid"; signal_sent=yes; }
      limit_ms=2000
    else
      limit_ms=10000
    fi
    start_ms=$(date +%s%3N)
    while kill -0 "$app_pid" 2> /dev/null && [ $(($(date +%s%3N) - start_ms)) -lt "$limit_ms" ]; do sleep 0.01; done
    took_ms=$(($(date +%s%3N) - start_ms))
    if kill -0 "$app_pid" 2> /dev/null; then
      kill -KILL "$app_pid"
      fail "still there ${took_ms} ms after the $([ "$signal_sent" = yes ] && echo SIGTERM || echo cut) (cut: $cut; $(tail -n 1 "$work/proxy.log"))"
    fi
    wait "$app_pid"
    status=$?
    app_pid=""
    lines=$(wc -l < "$work/stderr")
    echo "$mode after $bytes bytes: cut $cut, SIGTERM $signal_sent, exit status $status after ${took_ms} ms; stderr: $(head -c 300 "$work/stderr")"
    case $status in
      0) [ "$lines" -eq 0 ] || fail "the orderly end wrote: $(head -c 2000 "$work/stderr")" ;;
      1) [ "$lines" -eq 1 ] && grep -qF "$display" "$work/stderr" ||
           fail "exit code 1 needs one line naming the display: $(head -c 2000 "$work/stderr")" ;;
      143) [ "$signal_sent" = yes ] && [ "$lines" -eq 0 ] ||
             fail "ended by SIGTERM: $(head -c 2000 "$work/stderr")" ;;
      *) fail "exit status $status: $(head -c 2000 "$work/stderr")" ;;
    esac
    kill "$proxy_pid" 2> /dev/null
    ;;
  termination_signals)
    # Each with the report's last sheet pending: it is printed before the end.
    . "$scripts/cups_queue.sh"
    cups_queue_start "$work"
    sheets=0
    for signal in TERM INT HUP; do
      # A script's background job starts with SIGINT ignored, which the program keeps: this one
      # starts as a terminal's would.
      app_wrapper=(env --default-signal=INT)
      start_app
      type_answers "${report_answers[@]}"
      echo "SIG$signal with a sheet pending"
      kill -s "$signal" "$app_pid"
      expect_exit 0 || fail "SIG$signal"
      sheets=$((sheets + 1))
      cups_queue_wait_for "$work" "$sheets"
      [ "$(ls "$work/out" | grep -c '\.pdf$')" -eq "$sheets" ] ||
        fail "SIG$signal: the pending sheet was not printed"
    done
    ;;
  window_destroyed)
    # Another client destroys the window (as some window managers and tools do) with a sheet
    # pending: the program ends as its close does, the sheet printed and exit code 0, every
    # time (the crash this guards against came in most runs).
    . "$scripts/cups_queue.sh"
    cups_queue_start "$work"
    for run in 1 2 3 4 5; do
      start_app
      type_answers "${report_answers[@]}"
      xdotool windowclose "$window" || fail "run $run: xdotool could not destroy the window"
      expect_exit 0 || fail "run $run"
      cups_queue_wait_for "$work" "$run"
      [ "$(ls "$work/out" | grep -c '\.pdf$')" -eq "$run" ] || fail "run $run: the pending sheet was not printed"
    done
    ;;
  thread_failures)
    # A build with fault injection: each thread of the real program made to fail in turn ends
    # the program in order with exit code 1 and one line naming the thread (a sheet the failure
    # kept from the printer says so too).
    . "$scripts/cups_queue.sh"
    cups_queue_start "$work"
    test_server=$CUPS_SERVER
    for thread in "program thread" "window thread" "background thread" "spool thread" "lookup thread" "sound thread"; do
      export CUPS_SERVER=$test_server
      # A server named by address is looked up on a thread of its own.
      [ "$thread" = "lookup thread" ] && export CUPS_SERVER=127.0.0.1:9
      export IMCALC_INJECT_FAULT=$thread
      case $thread in
        "spool thread" | "lookup thread")
          start_app
          type_answers "${report_answers[@]}"
          xdotool type 4
          xdotool key Return
          ;;
        "sound thread")
          # Enter alone for the first transmitter: rejected with a beep.
          start_app
          xdotool key Return Return Return
          ;;
        *)
          "$imcalc" -geometry +0+0 > "$work/stdout" 2> "$work/stderr" &
          app_pid=$!
          ;;
      esac
      # The program thread's line names the program.
      who=${thread% thread}
      [ "$who" = program ] || who=$thread
      line="imcalc: the $who stopped on an unexpected error: a fault put into the $thread"
      expect_exit 1 "^($line|imcalc: sheet 1 was not printed: .*)\$"
      grep -qxF "$line" "$work/stderr" ||
        fail "$thread: no line naming it: $(cat "$work/stderr")"
      echo "$thread: $(tr '\n' ' ' < "$work/stderr")"
    done
    unset IMCALC_INJECT_FAULT
    ;;
  nohup)
    # Started under nohup (SIGHUP ignored): a hang-up ends the program neither while it starts
    # nor while it runs; SIGTERM still closes it in order. The hang-ups begin once nohup has
    # become the program.
    hang_up_once_started() {
      [ "$(cat "/proc/$1/comm" 2> /dev/null)" = "$(basename "$imcalc" | cut -c1-15)" ] && kill -HUP "$1"
    }
    app_wrapper=(nohup)
    start_app hang_up_once_started
    for _ in 1 2 3; do
      kill -HUP "$app_pid"
      sleep 0.3
    done
    kill -0 "$app_pid" 2> /dev/null || fail "a hang-up ended the program"
    type_answers ""
    kill -TERM "$app_pid"
    expect_exit 0
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac
echo "ok: $case_name"
