# shellcheck shell=bash
# Sourced by the system tests of the windowed program, each of which takes
#   SCRIPT CASE IMCALC PICTURE_CHECK WM_DELETE TRANSCRIPT_DRIVER
# An X display: Xvfb on a free display of its own unless IMCALC_TEST_DISPLAY names one. The
# program is driven there with xdotool and looked at with xwininfo, xprop and ImageMagick's
# import. When the script ends, the program, the X server and the print and sound servers it
# started are stopped and its work folder removed. The variables set here are read by the
# scripts that source this.
# shellcheck disable=SC2034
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
# for its window. A command in app_wrapper (an array), if set, runs the program. Given a
# COMMAND, runs COMMAND PID at each look for the window while it starts.
start_app() {
  window=""
  ${app_wrapper:+"${app_wrapper[@]}"} "$imcalc" -geometry +0+0 > "$work/stdout" 2> "$work/stderr" &
  app_pid=$!
  for _ in $(seq 800); do
    [ $# -eq 0 ] || "$@" "$app_pid" 2> /dev/null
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
# at least one line and only lines that match the extended regular expression LINES.
expect_exit() {
  local code=$1 lines=${2:-} status
  # The end lasts while the print server takes sheets; the tests that time it do so themselves.
  for _ in $(seq 2400); do
    kill -0 "$app_pid" 2> /dev/null || break
    sleep 0.05
  done
  kill -0 "$app_pid" 2> /dev/null && fail "the program did not end"
  wait "$app_pid"
  status=$?
  app_pid=""
  [ "$status" -eq "$code" ] || fail "exit code $status, not $code (standard error: $(head -c 2000 "$work/stderr"))"
  if [ -n "$lines" ]; then
    [ -s "$work/stderr" ] || fail "no line on standard error, where one matching '$lines' was due"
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
