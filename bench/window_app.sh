# Sourced by the window benchmarks: the program in its window on the X display of the moment.
#   start_app IMCALC   starts it at the top left with the pointer over it and waits for its
#                      window; sets `app_pid` and `window`
#   stop_app           ends it
#   answer [TEXT]      types TEXT, then Enter, and leaves the program time to take them
#   start_xvfb WORK    starts an Xvfb of its own on a free display; sets `xvfb_pid`, DISPLAY
app_pid=""
xvfb_pid=""

start_xvfb() {
  Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3> "$1/display" 2> /dev/null &
  xvfb_pid=$!
  until grep -q '^[0-9][0-9]*$' "$1/display" 2> /dev/null; do sleep 0.05; done
  export DISPLAY=:$(cat "$1/display")
}

start_app() {
  "$1" -geometry +0+0 > /dev/null 2>&1 &
  app_pid=$!
  window=""
  for _ in $(seq 400); do
    window=$(xdotool search --name '^Untitled$' 2> /dev/null | head -n 1) || true
    [ -n "$window" ] && break
    sleep 0.025
  done
  [ -n "$window" ] || { echo "no window"; exit 1; }
  xdotool mousemove --sync 320 200
  sleep 1
}

stop_app() {
  kill "$app_pid" 2> /dev/null || true
  wait "$app_pid" 2> /dev/null || true
  app_pid=""
}

answer() {
  [ -n "${1:-}" ] && xdotool type --delay 5 "$1"
  xdotool key Return
  sleep 0.3
}
