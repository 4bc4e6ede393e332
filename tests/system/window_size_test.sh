#!/usr/bin/env bash
# System tests of the picture's size: drawn at whole scales in a larger window, the window
# opened at the scale of a dense screen, and a display whose OpenGL cannot draw at all.
#
#   window_size_test.sh CASE IMCALC PICTURE_CHECK WM_DELETE TRANSCRIPT_DRIVER
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/common.sh"

# The desktop's own scale, where the tests run on one, would change every window's size here.
unset GDK_SCALE

# Puts an X server of the test's own, started with ARGUMENTS, in the place of common.sh's (and
# so stopped with it).
use_x_server() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid"
  Xvfb -displayfd 3 -noreset "$@" -nolisten tcp 3> "$work/own_display" 2> "$work/xvfb.log" &
  xvfb_pid=$!
  wait_for grep -q '^[0-9][0-9]*$' "$work/own_display" ||
    fail "Xvfb $* did not start: $(tail -c 1000 "$work/xvfb.log")"
  DISPLAY=:$(cat "$work/own_display")
  export DISPLAY
}

# A window at scale 2 or 3 is larger than common.sh's screen, and a screenshot sees only what
# lies on the screen.
use_large_screen() {
  use_x_server -screen 0 2000x1400x24
}

# Waits until the window shows what the calculator shows after KEYS, each pixel of the picture
# a square of SCALE from X, Y, black around it.
expect_placed() {
  local keys=$1 verdict="" deadline=$((SECONDS + 30))
  shift
  while :; do
    import -window "$window" -depth 8 "ppm:$work/shot.ppm" 2> /dev/null
    verdict=$("$picture_check" "$work/shot.ppm" "$keys" "$@") && return 0
    [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.05
  done
  cp "$work/shot.ppm" "/tmp/imcalc-failed-$case_name.ppm" 2> /dev/null
  fail "screen after keys '$keys' at scale $*: $verdict (screenshot kept as /tmp/imcalc-failed-$case_name.ppm)"
}

case $case_name in
  scale_on_resize)
    # With no window manager nothing holds the window to whole multiples of 640 x 400: each
    # size shows the picture at the largest whole scale that fits, centred, the cursor's blink
    # and an echo (drawn as the cells they change) in place too; back at 640 x 400 the window
    # is as if never resized.
    use_large_screen
    start_app
    type_answers "" ""
    # WIDTH HEIGHT SCALE X Y
    for place in "1280 800 2 0 0" "1300 900 2 10 50" "1920 1200 3 0 0" "1000 1300 1 180 450" "640 400 1 0 0"; do
      read -r width height scale x y <<< "$place"
      xdotool windowsize "$window" "$width" "$height"
      wait_for window_is_sized "$width" "$height" || fail "the window did not take the size $width x $height"
      # The keys go to the window under the pointer (a point of its own for each size: a move to
      # where the pointer is already never ends).
      xdotool mousemove --sync $((width / 3)) $((height / 3))
      expect_placed "$typed" "$scale" "$x" "$y"
      xdotool type 1
      typed="${typed}1"
      expect_placed "$typed" "$scale" "$x" "$y"
      for look in 1 2 3 4 5 6; do
        import -window "$window" -depth 8 "ppm:$work/shot.ppm" 2> /dev/null
        verdict=$("$picture_check" "$work/shot.ppm" "$typed" "$scale" "$x" "$y") || {
          cp "$work/shot.ppm" "/tmp/imcalc-failed-$case_name.ppm" 2> /dev/null
          fail "$width x $height, look $look during the blink: $verdict"
        }
        sleep 0.07
      done
    done
    ;;
  dense_screen)
    # The desktop's Xft.dpi (xrdb, on this X server alone) or GDK_SCALE opens the window at its
    # scale; a size given with -geometry stands.
    command -v xrdb > /dev/null || skip "xrdb not found: install x11-xserver-utils"
    use_large_screen
    # RESOURCES|ENVIRONMENT|ARGUMENTS|WIDTH HEIGHT SCALE
    for case in "Xft.dpi: 192|||1280 800 2" "Xft.dpi: 192||-geometry 640x400+0+0|640 400 1" \
      "Xft.dpi: 288|||1920 1200 3" "|GDK_SCALE=2||1280 800 2"; do
      IFS='|' read -r resources environment arguments expected <<< "$case"
      read -r width height scale <<< "$expected"
      printf '%s\n' "$resources" | xrdb -nocpp -load - || fail "xrdb could not set '$resources'"
      # The arguments go after start_app's own -geometry +0+0: freeglut takes the last one.
      # shellcheck disable=SC2016 # the inner shell expands them
      app_wrapper=(env ${environment:+"$environment"} bash -c 'exec "$0" "$@" '"$arguments")
      # start_app puts the pointer over the window, a move that never ends where it is already.
      xdotool mousemove 0 0
      start_app
      window_is_sized "$width" "$height" || fail "'$case': $(xwininfo -id "$window" | grep -E 'Width|Height')"
      expect_placed "" "$scale" 0 0
      kill "$app_pid"
      expect_exit 0
    done
    ;;
  no_renderer)
    # An X server whose indirect GLX gives a context with no GL version and no renderer: the
    # program says so in one line and ends, rather than show a black window for good.
    use_x_server +iglx -screen 0 1024x768x24
    # Mesa's indirect GLX reads one byte past the server's empty version string while the
    # context is made current, before the program can look at it.
    printf 'interceptor_via_lib:libGLX_mesa.so\n' > "$work/asan.supp"
    expect_no_window "^imcalc: the display \"$DISPLAY\" gives no working OpenGL: .+\$" \
      env LIBGL_ALWAYS_INDIRECT=1 \
      ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}suppressions=$work/asan.supp" "$imcalc"
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac
echo "ok: $case_name"
