#!/usr/bin/env bash
# System tests of the windowed program on an X display: Xvfb on a free display of its own
# unless IMCALC_TEST_DISPLAY names one. Driven with xdotool, looked at with xwininfo, xprop
# and ImageMagick's import, the beep recorded from a sound server of the test's own and
# measured with sox.
#
#   window_test.sh CASE IMCALC PICTURE_CHECK WM_DELETE TRANSCRIPT_DRIVER
set -u
case_name=$1
imcalc=$2
picture_check=$3
wm_delete=$4
transcript_driver=$5
scripts=$(cd "$(dirname "$0")/../../scripts/system" && pwd)

fail() {
  echo "FAIL: $*"
  exit 1
}
# A tool that is not installed: the test is skipped (CTest's SKIP_RETURN_CODE).
skip() {
  echo "SKIP: $*"
  exit 77
}

for tool in Xvfb xdotool xwininfo xprop import convert compare sox; do
  command -v "$tool" > /dev/null ||
    skip "$tool not found: install xvfb, xdotool, x11-utils, imagemagick and sox (scripts/install-deps.sh test)"
done

# No sound server but the beep test's own: OpenAL Soft tries PulseAudio first wherever its
# client library is installed, which would otherwise start the user's own server.
export PULSE_SERVER=unix:/nonexistent/imcalc-no-sound-server

# Mesa's software renderer draws on the calling thread: its worker threads synchronise in ways
# that ThreadSanitizer cannot see, and would be reported in a -DIMCALC_TSAN=ON build.
export LP_NUM_THREADS=0

work=$(mktemp -d)
app_pid=""
xvfb_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2> /dev/null
  declare -F cups_queue_stop > /dev/null && cups_queue_stop
  declare -F sound_server_stop > /dev/null && sound_server_stop
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT

if [ -n "${IMCALC_TEST_DISPLAY:-}" ]; then
  export DISPLAY=$IMCALC_TEST_DISPLAY
else
  # Xvfb takes a free display number itself and writes it once it accepts clients. Without
  # -noreset it resets whenever its last client leaves and drops every connection still
  # being set up: each probe of the screen below (xdotool, import) ending while the program
  # opens its display made that fail now and then.
  Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
  xvfb_pid=$!
  deadline=$((SECONDS + 30))
  until grep -q '^[0-9][0-9]*$' "$work/display" 2> /dev/null; do
    kill -0 "$xvfb_pid" 2> /dev/null && [ "$SECONDS" -lt "$deadline" ] ||
      fail "Xvfb did not start: $(tail -c 1000 "$work/xvfb.log")"
    sleep 0.05
  done
  export DISPLAY=:$(cat "$work/display")
fi

# Starts the program at the top left of the screen, with the pointer over it, and waits
# for its window.
start_app() {
  window=""
  "$imcalc" -geometry +0+0 > "$work/stdout" 2> "$work/stderr" &
  app_pid=$!
  for _ in $(seq 800); do
    window=$(xdotool search --name '^Untitled$' 2> /dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2> /dev/null || break
    sleep 0.025
  done
  if [ -z "$window" ]; then
    kill -0 "$app_pid" 2> /dev/null && state="still running" || state="ended"
    [ -z "$xvfb_pid" ] || kill -0 "$xvfb_pid" 2> /dev/null || state="$state, Xvfb has ended: $(tail -c 1000 "$work/xvfb.log")"
    fail "no window titled Untitled on $DISPLAY (the program has $state; stderr: $(head -c 2000 "$work/stderr"))"
  fi
  xdotool mousemove --sync 320 200
  # Keys typed before the first screen is drawn could go to no window.
  expect_screen ""
}

# Waits until the window shows what the calculator shows after KEYS.
# A loaded machine (sanitizers, tests side by side) makes each look slow, so the wait is
# bounded in time rather than in tries.
expect_screen() {
  local keys=$1 verdict="" deadline=$((SECONDS + 30))
  while :; do
    import -window "$window" -depth 8 "ppm:$work/shot.ppm" 2> /dev/null
    verdict=$("$picture_check" "$work/shot.ppm" "$keys") && return 0
    [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.05
  done
  cp "$work/shot.ppm" "/tmp/imcalc-failed-$case_name.ppm" 2> /dev/null
  fail "screen after keys '$keys': $verdict (screenshot kept as /tmp/imcalc-failed-$case_name.ppm)"
}

# Waits for the program to end; it must end with CODE and print nothing, or on standard error
# only lines that match the extended regular expression LINES.
expect_exit() {
  local code=$1 lines=${2:-} status
  for _ in $(seq 100); do
    kill -0 "$app_pid" 2> /dev/null || break
    sleep 0.05
  done
  kill -0 "$app_pid" 2> /dev/null && fail "the program did not end"
  wait "$app_pid"
  status=$?
  app_pid=""
  [ "$status" -eq "$code" ] || fail "exit code $status, not $code"
  if [ -n "$lines" ]; then
    grep -qvE "$lines" "$work/stderr" && fail "standard error: $(grep -vE "$lines" "$work/stderr" | head -c 2000)"
  else
    [ -s "$work/stderr" ] && fail "standard error: $(cat "$work/stderr")"
  fi
  [ -s "$work/stdout" ] && fail "standard output: $(cat "$work/stdout")"
  return 0
}

# Runs the program by COMMAND, where it cannot open its window: it must end at once with exit
# code 1 and one line on standard error matching PATTERN, and nothing else (under the
# sanitizers, no report).
expect_no_window() {
  local pattern=$1 status
  shift
  timeout 60 "$@" > "$work/stdout" 2> "$work/stderr"
  status=$?
  [ "$status" -eq 1 ] || fail "exit code $status, not 1 (standard error: $(head -c 2000 "$work/stderr"))"
  [ "$(wc -l < "$work/stderr")" -eq 1 ] || fail "standard error is not one line: $(head -c 3000 "$work/stderr")"
  grep -qE "$pattern" "$work/stderr" || fail "standard error: $(cat "$work/stderr")"
  [ -s "$work/stdout" ] && fail "standard output: $(cat "$work/stdout")"
  echo "standard error: $(cat "$work/stderr")"
}

# Whether the window is WIDTH x HEIGHT pixels now.
window_is_sized() {
  xwininfo -id "$window" 2> /dev/null | awk -v w="$1" -v h="$2" '
    /^  Width:/ { width = $2 } /^  Height:/ { height = $2 }
    END { exit !(width == w && height == h) }'
}

# Runs COMMAND until it succeeds, for at most 30 s; fails when it never does.
wait_for() {
  local deadline=$((SECONDS + 30))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# Types each answer and Enter. Each answer waits for the one before to be taken, so that
# the key buffer never overflows. Leaves what was typed in `typed`.
type_answers() {
  local entry
  typed=""
  for entry in "$@"; do
    [ -n "$entry" ] && xdotool type --delay 5 "$entry"
    xdotool key Return
    typed="$typed$entry\\n"
    expect_screen "$typed"
  done
}

# Up to the review screen with a transmitter that single precision makes infinite.
keys_to_infinity() {
  type_answers "" "" 3.4028236E38 0 0 0 0 100 1
  xdotool type 5
  xdotool key Return
}

# A run whose report is one sheet of one row, to the action menu.
report_answers=("" "" 146.94 147.36 0 0 0 146.52 0.03 3 "" P)

jobs_known_to_cups() {
  lpstat -W all -o 2> /dev/null | wc -l
}

find_box() {
  box=""
  for _ in $(seq 100); do
    box=$(xdotool search --name '^Unhandled Error #5$' 2> /dev/null | head -n 1)
    [ -n "$box" ] && return 0
    sleep 0.05
  done
  fail "no error box"
}

case $case_name in
  geometry)
    start_app
    info=$(xwininfo -id "$window")
    echo "$info" | grep -q 'Width: 640$' || fail "width: $info"
    echo "$info" | grep -q 'Height: 400$' || fail "height: $info"
    xprop -id "$window" WM_NAME | grep -q '"Untitled"' || fail "title: $(xprop -id "$window" WM_NAME)"
    ;;
  first_screen)
    start_app
    expect_screen ""
    ;;
  echo)
    start_app
    xdotool type "ab"
    expect_screen "ab"
    xdotool key BackSpace
    expect_screen "ab\b"
    xdotool key Return
    expect_screen "ab\b\n"
    ;;
  blink_steady)
    # The cursor's blink is drawn as the one cell it changes: every look at the window, at any
    # moment of the blink, shows the whole screen right, cursor on or off.
    start_app
    xdotool type "ab"
    expect_screen "ab"
    for look in $(seq 16); do
      import -window "$window" -depth 8 "ppm:$work/shot.ppm" 2> /dev/null
      verdict=$("$picture_check" "$work/shot.ppm" "ab") || {
        cp "$work/shot.ppm" "/tmp/imcalc-failed-$case_name.ppm" 2> /dev/null
        fail "look $look during the blink: $verdict"
      }
      sleep 0.07
    done
    ;;
  pause)
    start_app
    xdotool type "a"
    expect_screen "a"
    # The key after Pause only ends the hold: it reaches no answer.
    xdotool key Pause
    xdotool type "b"
    xdotool type "c"
    expect_screen "ac"
    xdotool key ctrl+Num_Lock
    xdotool type "d"
    xdotool type "e"
    expect_screen "ace"
    ;;
  unmanaged_position)
    # No window manager places the window and no -geometry does: it opens at the top left.
    "$imcalc" > "$work/stdout" 2> "$work/stderr" &
    app_pid=$!
    for _ in $(seq 800); do
      window=$(xdotool search --name '^Untitled$' 2> /dev/null | head -n 1)
      [ -n "$window" ] && break
      sleep 0.025
    done
    [ -n "$window" ] || fail "no window titled Untitled"
    info=$(xwininfo -id "$window")
    echo "$info" | grep -q 'Absolute upper-left X:  0$' || fail "x: $info"
    echo "$info" | grep -q 'Absolute upper-left Y:  0$' || fail "y: $info"
    ;;
  pause_holds_picture)
    # While the Pause key's hold is on, the picture stands still, the blink too; the key that
    # ends the hold starts it again.
    start_app
    xdotool type "a"
    expect_screen "a"
    xdotool key Pause
    sleep 0.3
    import -window "$window" -depth 8 "ppm:$work/held.ppm" 2> /dev/null
    for look in $(seq 8); do
      sleep 0.05
      import -window "$window" -depth 8 "ppm:$work/shot.ppm" 2> /dev/null
      cmp -s "$work/held.ppm" "$work/shot.ppm" || fail "look $look in the hold: the picture changed"
    done
    xdotool type "b"
    deadline=$((SECONDS + 10))
    while cmp -s "$work/held.ppm" "$work/shot.ppm"; do
      [ "$SECONDS" -lt "$deadline" ] || fail "the blink did not start again after the hold"
      sleep 0.03
      import -window "$window" -depth 8 "ppm:$work/shot.ppm" 2> /dev/null
    done
    # The key that ended the hold reached no answer.
    expect_screen "a"
    ;;
  alt_f4)
    start_app
    xdotool key alt+F4
    expect_exit 0
    ;;
  close_button)
    start_app
    "$wm_delete" "$window" || fail "could not send WM_DELETE_WINDOW"
    expect_exit 0
    ;;
  ctrl_break)
    start_app
    xdotool key ctrl+Pause
    expect_exit 0
    ;;
  ctrl_scroll_lock)
    start_app
    xdotool key ctrl+Scroll_Lock
    expect_exit 0
    ;;
  error_box_no)
    start_app
    keys_to_infinity
    find_box
    xprop -id "$box" WM_TRANSIENT_FOR | grep -q "window id" || fail "the box has no owner"
    xdotool windowfocus --sync "$box"
    xdotool key n
    expect_exit 0
    ;;
  error_box_yes)
    start_app
    keys_to_infinity
    find_box
    eval "$(xdotool getwindowgeometry --shell "$box")"
    # Yes is the left one of the two buttons in the middle of the box's bottom row.
    xdotool mousemove --sync --window "$box" $((WIDTH / 2 - 42)) $((HEIGHT - 28)) click 1
    for _ in $(seq 100); do
      xwininfo -id "$box" > /dev/null 2>&1 || break
      sleep 0.05
    done
    xwininfo -id "$box" > /dev/null 2>&1 && fail "Yes left the box open"
    kill -0 "$app_pid" 2> /dev/null || fail "the program ended after Yes"
    ;;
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
  resize)
    # Under no window manager nothing holds the window to its size hints: a size given from
    # outside, larger or smaller, shows the picture unscaled at the top left on black, and
    # back at its own size the window is as if never resized, also after more keys.
    start_app
    type_answers "" ""
    for size in "960 600" "320 200" "640 400"; do
      # shellcheck disable=SC2086
      xdotool windowsize "$window" $size
      wait_for window_is_sized $size || fail "the window did not take the size $size"
      # With no window manager the keys go to the window under the pointer (a point of its
      # own for each size: a move to where the pointer is already never ends).
      # shellcheck disable=SC2086
      xdotool mousemove --sync $(awk -v w="${size% *}" -v h="${size#* }" 'BEGIN { print w / 4, h / 4 }')
      expect_screen "$typed"
      xdotool type 1
      typed="${typed}1"
      expect_screen "$typed"
    done
    ;;
  beep)
    # Through a sound server, as on a desktop: the device must rest (its stream paused) while
    # nothing plays, and a beep after a long rest must still sound whole.
    . "$scripts/sound_server.sh"
    sound_server_start "$work"
    sound_server_record "$work/beep.wav"
    start_app
    xdotool key Return Return
    expect_screen "\\n\\n"
    wait_for sound_server_corked || fail "the sound device plays while no beep sounds"
    sleep 2
    # Enter alone for the first transmitter: rejected with a beep.
    xdotool key Return
    expect_screen "\\n\\n\\n"
    sleep 0.5
    wait_for sound_server_corked || fail "the sound device plays on after the beep"
    xdotool key alt+F4
    expect_exit 0
    sound_server_stop
    [ -s "$work/beep.wav" ] || fail "no sound written"
    sox "$work/beep.wav" "$work/tone.wav" silence 1 1 0.01% reverse silence 1 1 0.01% reverse
    length=$(sox "$work/tone.wav" -n stat 2>&1 | awk '/^Length/ { print $3 }')
    peak=$(sox "$work/tone.wav" -n stat 2>&1 | awk '/^Minimum amplitude/ { print -$3 }')
    difference=$(sox "$work/tone.wav" -n remix 1,2v-1 stat 2>&1 | awk '/^Maximum amplitude/ { print $3 }')
    # The rising zero crossings, placed between samples, give the frequency.
    frequency=$(sox "$work/tone.wav" -t dat - | awk '!/^;/ {
        if (have && previous < 0 && $2 >= 0) {
          at = time + ($1 - time) * (-previous) / ($2 - previous)
          if (n == 0) first = at
          last = at
          n++
        }
        time = $1; previous = $2; have = 1
      } END { if (n > 1) printf "%.3f", (n - 1) / (last - first) }')
    echo "length $length s, peak $peak, channel difference $difference, frequency $frequency Hz"
    awk -v f="$frequency" 'BEGIN { exit !(f > 782.99 && f < 784.99) }' || fail "frequency $frequency"
    # 0.2 s, cut at the last rising zero crossing: less than one period short.
    awk -v l="$length" 'BEGIN { exit !(l > 0.2 - 1 / 783.99 && l <= 0.2) }' || fail "length $length"
    awk -v p="$peak" 'BEGIN { exit !(p > 0.99) }' || fail "peak $peak"
    awk -v d="$difference" 'BEGIN { exit !(d == 0) }' || fail "channels differ by $difference"
    ;;
  sound_server_stopped)
    # A sound server that stops answering (SIGSTOP) after a beep, before a beep, or before the
    # program starts: keys still echo, a beep is silent, and the close ends within 6 s with
    # exit code 0 and the pending sheet printed.
    . "$scripts/sound_server.sh"
    . "$scripts/cups_queue.sh"
    cups_queue_start "$work"
    sound_server_start "$work"
    sheets=0
    for point in after_beep before_beep before_start; do
      echo "the sound server stopped $point"
      [ "$point" = before_start ] && kill -STOP "$sound_server_pid"
      start_app
      # After the opening screens, Enter alone for the first transmitter: rejected with a
      # beep; then a report of one sheet.
      answers=("" "" "" "${report_answers[@]:2}")
      typed=""
      for i in "${!answers[@]}"; do
        [ "$i" -eq 2 ] && [ "$point" = before_beep ] && kill -STOP "$sound_server_pid"
        [ -n "${answers[$i]}" ] && xdotool type --delay 5 "${answers[$i]}"
        xdotool key Return
        typed="$typed${answers[$i]}\\n"
        expect_screen "$typed"
        [ "$i" -eq 2 ] && [ "$point" = after_beep ] && { sleep 0.5; kill -STOP "$sound_server_pid"; }
      done
      xdotool key alt+F4
      start_ms=$(date +%s%3N)
      while kill -0 "$app_pid" 2> /dev/null && [ $(($(date +%s%3N) - start_ms)) -lt 6000 ]; do sleep 0.02; done
      took_ms=$(($(date +%s%3N) - start_ms))
      kill -0 "$app_pid" 2> /dev/null && fail "stopped $point: still there ${took_ms} ms after Alt+F4"
      echo "the close took ${took_ms} ms"
      expect_exit 0
      sheets=$((sheets + 1))
      cups_queue_wait_for "$work" "$sheets"
      [ "$(ls "$work/out" | grep -c '\.pdf$')" -eq "$sheets" ] || fail "stopped $point: the pending sheet was not printed"
      kill -CONT "$sound_server_pid"
    done
    ;;
  beep_without_device)
    # A sound device that cannot be opened: the beep is silent and nothing is printed.
    printf '[general]\ndrivers = alsa\n[alsa]\ndevice = imcalc-no-such-device\n' > "$work/alsoft.conf"
    export ALSOFT_CONF=$work/alsoft.conf
    start_app
    xdotool key Return Return Return
    expect_screen "\\n\\n\\n"
    xdotool key alt+F4
    expect_exit 0
    ;;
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
  window_hints)
    # Both windows keep their size, and the box is a dialog; both name the program.
    start_app
    hints=$(xprop -id "$window" WM_NORMAL_HINTS)
    grep -q 'minimum size: 640 by 400$' <<< "$hints" && grep -q 'maximum size: 640 by 400$' <<< "$hints" ||
      fail "the window's size hints: $hints"
    xprop -id "$window" WM_CLASS | grep -q '= "imcalc", "Imcalc"$' || fail "WM_CLASS: $(xprop -id "$window" WM_CLASS)"
    keys_to_infinity
    find_box
    eval "$(xdotool getwindowgeometry --shell "$box")"
    hints=$(xprop -id "$box" WM_NORMAL_HINTS)
    grep -q "minimum size: $WIDTH by $HEIGHT\$" <<< "$hints" && grep -q "maximum size: $WIDTH by $HEIGHT\$" <<< "$hints" ||
      fail "the box's size hints ($WIDTH x $HEIGHT): $hints"
    xprop -id "$box" WM_CLASS | grep -q '= "imcalc", "Imcalc"$' || fail "the box's WM_CLASS: $(xprop -id "$box" WM_CLASS)"
    xprop -id "$box" _NET_WM_WINDOW_TYPE | grep -q '= _NET_WM_WINDOW_TYPE_DIALOG$' ||
      fail "the box's window type: $(xprop -id "$box" _NET_WM_WINDOW_TYPE)"
    ;;
  window_leaves_at_close)
    # The orderly end held up by a sound device that never opens (a FIFO that nobody reads):
    # at each kind of close the windows leave the screen at once, not frozen on it meanwhile.
    mkfifo "$work/held.wav"
    printf '[general]\ndrivers = wave\n[wave]\nfile = %s\n' "$work/held.wav" > "$work/alsoft.conf"
    export ALSOFT_CONF=$work/alsoft.conf
    for close in alt+F4 ctrl+Pause SIGTERM box_no; do
      start_app
      box=""
      case $close in
        SIGTERM) kill -s TERM "$app_pid" ;;
        box_no)
          keys_to_infinity
          find_box
          xdotool windowfocus --sync "$box"
          xdotool key n
          ;;
        *) xdotool key "$close" ;;
      esac
      gone=""
      for _ in $(seq 60); do
        xwininfo -id "$window" > /dev/null 2>&1 || { gone=1; break; }
        sleep 0.05
      done
      [ -n "$gone" ] || fail "$close: the window stays on the screen while the program ends"
      [ -z "$box" ] || ! xwininfo -id "$box" > /dev/null 2>&1 || fail "$close: the box stays on the screen"
      # Nobody ever reads the FIFO: the orderly end does not wait for the sound device.
      expect_exit 0
    done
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
