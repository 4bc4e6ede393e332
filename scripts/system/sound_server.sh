# Sourced by the system tests and benchmarks that listen to the beep: a PulseAudio server of
# the test's own, run as whoever runs the test, with its state in WORK/pulse, listening only
# on the domain socket WORK/pulse/native, its one sink a null sink named "beep" whose monitor
# hears everything played. OpenAL Soft is pointed at it through its own configuration.
#   sound_server_start WORK   starts the server; exports PULSE_SERVER and ALSOFT_CONF.
#   sound_server_record FILE  records the sink's monitor into the WAV file FILE, from now on.
#   sound_server_stop         stops the recording and the server.
#   sound_server_corked       true when every stream playing into the sink is paused (corked),
#                             and there is at least one.
# Needs the Debian packages pulseaudio and pulseaudio-utils; a missing one ends the test as
# skipped (exit 77). The machine's own sound server, if any, is not touched.
sound_server_pid=""
sound_record_pid=""

sound_server_start() {
  local work=$1 root=$1/pulse tool
  for tool in pulseaudio parec pactl; do
    command -v "$tool" > /dev/null ||
      { echo "SKIP: $tool not found: install the Debian packages pulseaudio and pulseaudio-utils"; exit 77; }
  done
  mkdir -p "$root/home"
  # HOME and XDG_RUNTIME_DIR of its own, so that no user's configuration or cookie is used.
  HOME=$root/home XDG_RUNTIME_DIR=$root pulseaudio --daemonize=no --system=no -n -F /dev/null \
    --exit-idle-time=-1 --disable-shm=yes --use-pid-file=no \
    -L "module-null-sink sink_name=beep rate=44100 channels=2" \
    -L "module-native-protocol-unix socket=$root/native auth-anonymous=1" \
    > "$root/log" 2>&1 &
  sound_server_pid=$!
  export PULSE_SERVER=unix:$root/native
  local deadline=$((SECONDS + 30))
  until pactl info > /dev/null 2>&1; do
    kill -0 "$sound_server_pid" 2> /dev/null && [ "$SECONDS" -lt "$deadline" ] ||
      { echo "FAIL: the sound server did not start: $(tail -c 1000 "$root/log")"; exit 1; }
    sleep 0.05
  done
  cat > "$root/alsoft.conf" << CONF
[general]
drivers = pulse
frequency = 44100
channels = stereo
sample-type = int16
dither = false
CONF
  export ALSOFT_CONF=$root/alsoft.conf
}

sound_server_record() {
  parec --device=beep.monitor --rate=44100 --channels=2 --format=s16le --file-format=wav "$1" &
  sound_record_pid=$!
}

sound_server_corked() {
  local inputs
  inputs=$(pactl list sink-inputs 2> /dev/null | grep -E '^[[:space:]]*Corked:') || return 1
  ! grep -q 'Corked: no' <<< "$inputs"
}

sound_server_stop() {
  if [ -n "$sound_record_pid" ]; then
    kill -INT "$sound_record_pid" 2> /dev/null
    wait "$sound_record_pid" 2> /dev/null
    sound_record_pid=""
  fi
  if [ -n "$sound_server_pid" ]; then
    # A server that a test stopped takes no signal but SIGKILL until it goes on.
    kill -CONT "$sound_server_pid" 2> /dev/null
    kill "$sound_server_pid" 2> /dev/null
    wait "$sound_server_pid" 2> /dev/null
    sound_server_pid=""
  fi
}
