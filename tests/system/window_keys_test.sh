#!/usr/bin/env bash
# System tests of the window and the keys: its size, place, title and hints, what it shows
# after keys typed, the Pause hold and the blink, a size given from outside, and each way to
# close it, the error box's included.
#
#   window_keys_test.sh CASE IMCALC PICTURE_CHECK WM_DELETE TRANSCRIPT_DRIVER
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/common.sh"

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
  box_close_is_no_answer)
    # A Yes/No box answers to Yes and No alone: a close sent by the window manager, Escape and,
    # under a window manager of the test's own, Alt+F4 on the box leave it showing and the
    # program going; window managers are asked to offer no close for it. Yes then goes on.
    for manager in none openbox; do
      if [ "$manager" = openbox ]; then
        command -v openbox > /dev/null || skip "openbox not found: install openbox"
        openbox --sm-disable > "$work/openbox.log" 2>&1 &
        wm_pid=$!
        wait_for bash -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" ||
          fail "openbox did not start: $(cat "$work/openbox.log")"
      fi
      start_app
      keys_to_infinity
      find_box
      "$wm_delete" "$box" || fail "$manager: could not send WM_DELETE_WINDOW"
      xdotool key --window "$box" Escape
      # Motif's hints, which most window managers follow (openbox keeps its close button all
      # the same): the box may be moved, and nothing else; a border and a title.
      xprop -id "$box" _MOTIF_WM_HINTS | grep -q '= 0x3, 0x4, 0xa, 0x0, 0x0$' ||
        fail "$manager: the box's Motif hints: $(xprop -id "$box" _MOTIF_WM_HINTS)"
      if [ "$manager" = openbox ]; then
        xdotool windowactivate --sync "$box"
        xdotool key alt+F4
      fi
      sleep 1
      kill -0 "$app_pid" 2> /dev/null || fail "$manager: a close of the box ended the program"
      find_box
      eval "$(xdotool getwindowgeometry --shell "$box")"
      xdotool mousemove --sync --window "$box" $((WIDTH / 2 - 42)) $((HEIGHT - 28)) click 1
      wait_for bash -c "! xwininfo -id $box > /dev/null 2>&1" || fail "$manager: Yes left the box open"
      kill -0 "$app_pid" 2> /dev/null || fail "$manager: the program ended after Yes"
      kill "$app_pid"
      expect_exit 0
    done
    kill "$wm_pid" 2> /dev/null
    ;;
  resize)
    # Under no window manager nothing holds the window to its size hints: a size given from
    # outside too small for scale 2 shows the picture at scale 1, centred on black, or from the
    # top left where the window is smaller than it, and back at its own size the window is as if
    # never resized, also after more keys (the larger scales: window_size_test.sh).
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
  window_hints)
    # The window grows in whole multiples of its picture, as a terminal does in cells; the box
    # keeps its size and is a dialog; both name the program.
    start_app
    hints=$(xprop -id "$window" WM_NORMAL_HINTS)
    grep -q 'minimum size: 640 by 400$' <<< "$hints" && grep -q 'resize increment: 640 by 400$' <<< "$hints" &&
      grep -q 'base size: 0 by 0$' <<< "$hints" && ! grep -q 'maximum size' <<< "$hints" ||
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
  *)
    fail "unknown case $case_name"
    ;;
esac
echo "ok: $case_name"
