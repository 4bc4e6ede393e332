#!/usr/bin/env bash
# System tests of the beep: recorded from a sound server of the test's own and measured with
# sox; a sound server that stops answering, that ends and comes back, that comes after the
# program; the default output changed and the output gone; a sound device that cannot be
# opened.
#
#   sound_test.sh CASE IMCALC PICTURE_CHECK WM_DELETE TRANSCRIPT_DRIVER
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/common.sh"

# The measures of the one tone in the recording FILE, its silence around it cut: length,
# peak, channel_difference and frequency.
measure_tone() {
  sox "$1" "$work/tone.wav" silence 1 1 0.01% reverse silence 1 1 0.01% reverse
  length=$(sox "$work/tone.wav" -n stat 2>&1 | awk '/^Length/ { print $3 }')
  peak=$(sox "$work/tone.wav" -n stat 2>&1 | awk '/^Minimum amplitude/ { print -$3 }')
  channel_difference=$(sox "$work/tone.wav" -n remix 1,2v-1 stat 2>&1 | awk '/^Maximum amplitude/ { print $3 }')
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
}

# Whether the beep sounded in the recording FILE: 783.99 Hz, for at least a quarter of its
# 0.2 s (a loaded machine can drop the first milliseconds of a stream that resumes; the whole
# tone is the beep case's).
beep_in() {
  [ -s "$1" ] || return 1
  measure_tone "$1"
  echo "$1: length $length s, frequency $frequency Hz"
  awk -v f="$frequency" -v l="$length" 'BEGIN { exit !(f > 782.99 && f < 784.99 && l >= 0.05) }'
}

# Whether the recording FILE holds nothing but silence.
silence_in() {
  [ -s "$1" ] && sox "$1" -n stat 2>&1 | awk '/^Maximum amplitude/ { found = 1; exit !($3 == 0) } END { exit !found }'
}

# Enter alone for the first transmitter after the opening screens: rejected with a beep.
# Counts the Enters typed so far in `enters`.
enters=""
reject_entry() {
  enters="$enters\\n"
  xdotool key Return
  expect_screen "$enters"
}

# A beep, the test's STEP, that must be heard on each sink named, and on none of those listed
# after "--":
#   beep_heard_on STEP SINK... [-- SINK...]
beep_heard_on() {
  local step=$1 sink silent=0 heard=()
  shift
  for sink in "$@"; do
    [ "$sink" = -- ] && { silent=1; continue; }
    sound_server_record "$work/$sink.wav" "$sink"
    heard+=("$silent:$sink")
  done
  for sink in "${heard[@]}"; do
    sound_server_sink_ready "${sink#*:}"
  done
  reject_entry
  # The hold and the tone are over, and the device rests again once the tone is heard out;
  # ALSA's PulseAudio plugin leaves its stream playing while OpenAL Soft's device is paused.
  sleep 0.5
  if [ -z "${through_alsa:-}" ] && ! wait_for sound_server_corked; then
    pactl list short sink-inputs | grep -q . || fail "$step: no sound device open after the beep"
    fail "$step: the sound device plays on after the beep"
  fi
  sleep 0.2
  sound_server_record_stop
  for sink in "${heard[@]}"; do
    if [ "${sink%%:*}" = 0 ]; then
      beep_in "$work/${sink#*:}.wav" || fail "$step: no beep on ${sink#*:}"
    else
      silence_in "$work/${sink#*:}.wav" || fail "$step: the beep sounded on ${sink#*:} too"
    fi
  done
  echo "ok: $step"
}

# Starts the program and takes it through the opening screens, its sound device open and
# resting once a sound server is there.
start_at_first_entry() {
  start_app
  enters="\\n\\n"
  xdotool key Return Return
  expect_screen "$enters"
}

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
    measure_tone "$work/beep.wav"
    echo "length $length s, peak $peak, channel difference $channel_difference, frequency $frequency Hz"
    awk -v f="$frequency" 'BEGIN { exit !(f > 782.99 && f < 784.99) }' || fail "frequency $frequency"
    # 0.2 s, cut at the last rising zero crossing: less than one period short.
    awk -v l="$length" 'BEGIN { exit !(l > 0.2 - 1 / 783.99 && l <= 0.2) }' || fail "length $length"
    awk -v p="$peak" 'BEGIN { exit !(p > 0.99) }' || fail "peak $peak"
    awk -v d="$channel_difference" 'BEGIN { exit !(d == 0) }' || fail "channels differ by $channel_difference"
    ;;
  sound_server_restarted)
    # The sound server ends (killed) and is started again, as a desktop restarts it: the next
    # beep sounds, whether the server came back before it or only after a beep without it.
    . "$scripts/sound_server.sh"
    sound_server_start "$work"
    start_at_first_entry
    wait_for sound_server_corked || fail "the sound device did not open"
    beep_heard_on "before the restart" beep
    kill -KILL "$sound_server_pid"
    sound_server_stop
    sound_server_start "$work"
    beep_heard_on "the server restarted between two beeps" beep
    kill -KILL "$sound_server_pid"
    sound_server_stop
    reject_entry
    sleep 0.5
    sound_server_start "$work"
    beep_heard_on "the server started after a beep without it" beep
    xdotool key alt+F4
    expect_exit 0
    ;;
  sound_server_started_late)
    # No sound server as the program starts and beeps; once one is there, the next beep
    # sounds. OpenAL Soft tries its PulseAudio driver once, as the program starts, and takes
    # the next (ALSA, whose default output is the server) when no server answers.
    . "$scripts/sound_server.sh"
    compgen -G "/usr/lib/*/alsa-lib/libasound_module_pcm_pulse.so" > /dev/null ||
      skip "ALSA's PulseAudio plugin not found: install the Debian package libasound2-plugins"
    sound_server_environment "$work"
    start_at_first_entry
    reject_entry
    sleep 0.5
    sound_server_start "$work"
    through_alsa=1
    beep_heard_on "the server started after the program" beep
    xdotool key alt+F4
    expect_exit 0
    ;;
  output_changed)
    # Another output made the default (headphones plugged in): the next beep sounds there and
    # not on the old one. Then that output goes away: the beep sounds on the one left.
    . "$scripts/sound_server.sh"
    sound_server_start "$work"
    sound_server_add_sink phones
    start_at_first_entry
    wait_for sound_server_corked || fail "the sound device did not open"
    pactl set-default-sink phones
    beep_heard_on "the default output changed" phones -- beep
    pactl unload-module "$sound_sink_module"
    beep_heard_on "the output gone" beep
    xdotool key alt+F4
    expect_exit 0
    ;;
  output_pinned_by_user)
    # The user's own OpenAL Soft configuration pins the stream (allow-moves = false, in an
    # XDG_CONFIG_DIRS folder: of the places the user has, the one every other overrides): a
    # change of the default output leaves the beep where it was. When that output goes away,
    # the stream goes with it, and the next beep opens the device again on the default output.
    . "$scripts/sound_server.sh"
    sound_server_start "$work"
    mkdir -p "$work/xdg"
    printf '[pulse]\nallow-moves = false\n' > "$work/xdg/alsoft.conf"
    export XDG_CONFIG_DIRS=$work/xdg
    sound_server_add_sink phones
    start_at_first_entry
    wait_for sound_server_corked || fail "the sound device did not open"
    pactl set-default-sink phones
    beep_heard_on "the default output changed, the stream pinned" beep -- phones
    pactl unload-module "$(pactl list short modules | awk '/sink_name=beep/ { print $1 }')"
    beep_heard_on "the pinned output gone" phones
    xdotool key alt+F4
    expect_exit 0
    ;;
  sound_server_stopped)
    # A sound server that stops answering (SIGSTOP) after a beep, before a beep, or before the
    # program starts: keys still echo, a beep is silent, and the close ends with exit code 0
    # and the pending sheet printed, once the sound device has had its close_limit
    # (OpenAlBeeper, 500 ms): 300 ms more are a loaded machine's margin for the rest of the end.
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
      while kill -0 "$app_pid" 2> /dev/null && [ $(($(date +%s%3N) - start_ms)) -lt 10000 ]; do sleep 0.02; done
      took_ms=$(($(date +%s%3N) - start_ms))
      kill -0 "$app_pid" 2> /dev/null && fail "stopped $point: still there ${took_ms} ms after Alt+F4"
      echo "the close took ${took_ms} ms"
      [ "$took_ms" -le $((500 + 300)) ] || fail "stopped $point: the close took ${took_ms} ms"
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
