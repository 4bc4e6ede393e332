#!/usr/bin/env bash
# System tests of the beep: recorded from a sound server of the test's own and measured with
# sox, a sound server that stops answering, a sound device that cannot be opened.
#
#   sound_test.sh CASE IMCALC PICTURE_CHECK WM_DELETE TRANSCRIPT_DRIVER
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/common.sh"

case $case_name in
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
  *)
    fail "unknown case $case_name"
    ;;
esac
echo "ok: $case_name"
