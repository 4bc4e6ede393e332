# Sourced by the system tests and benchmarks that listen to the beep: a PulseAudio server of
# the test's own, run as whoever runs the test, with its state in WORK/pulse, listening only
# on the domain socket WORK/pulse/native, its sink a null sink named "beep" (a test can add
# others) whose monitor hears everything played there. OpenAL Soft is pointed at it through
# its own configuration: the PulseAudio driver first, then ALSA, whose default output is the
# same server through ALSA's PulseAudio plugin (as pipewire-alsa makes it on a PipeWire
# desktop), and no other driver; ALSA reads no configuration of the machine's.
#   sound_server_environment WORK  exports PULSE_SERVER, PULSE_COOKIE, ALSOFT_CONF and
#                             ALSA_CONFIG_PATH, so that a program started now uses the server
#                             once it is there.
#   sound_server_start WORK   starts the server (again, after a stop), and sets that environment.
#   sound_server_add_sink NAME  adds another null sink, NAME, and sets sound_sink_module to the
#                             module to unload to take it away.
#   sound_server_sink_ready SINK  waits until a stream that starts on SINK sounds at once.
#   sound_server_record FILE [SINK]  records the monitor of SINK (by default "beep") into the
#                             WAV file FILE, from when it returns; each call starts a recorder.
#   sound_server_record_stop  stops the recordings, so that their files are whole.
#   sound_server_stop         stops the recordings and the server.
#   sound_server_corked       true when every stream playing into a sink is paused (corked),
#                             and there is at least one.
# Needs the Debian packages pulseaudio and pulseaudio-utils; a missing one ends the test as
# skipped (exit 77). The machine's own sound server, if any, is not touched.
sound_server_pid=""
sound_record_pids=()
sound_keeper_pids=()
sound_sink_module=""

sound_server_environment() {
  local root=$1/pulse
  mkdir -p "$root/home"
  export PULSE_SERVER=unix:$root/native
  # The clients' own cookie (the server takes anyone): the one in the user's home would be
  # read or made, and a user without a home (nobody) is told so on standard error.
  export PULSE_COOKIE=$root/cookie
  cat > "$root/alsoft.conf" << CONF
[general]
drivers = pulse,alsa
frequency = 44100
channels = stereo
sample-type = int16
dither = false
CONF
  export ALSOFT_CONF=$root/alsoft.conf
  printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' > "$root/asound.conf"
  export ALSA_CONFIG_PATH=$root/asound.conf
}

sound_server_start() {
  local work=$1 root=$1/pulse tool
  for tool in pulseaudio parec pactl; do
    command -v "$tool" > /dev/null ||
      { echo "SKIP: $tool not found: install the Debian packages pulseaudio and pulseaudio-utils"; exit 77; }
  done
  sound_server_environment "$work"
  # HOME and XDG_RUNTIME_DIR of its own, so that no user's configuration or cookie is used.
  HOME=$root/home XDG_RUNTIME_DIR=$root pulseaudio --daemonize=no --system=no -n -F /dev/null \
    --exit-idle-time=-1 --disable-shm=yes --use-pid-file=no \
    -L "module-null-sink sink_name=beep rate=44100 channels=2" \
    -L "module-native-protocol-unix socket=$root/native auth-anonymous=1" \
    >> "$root/log" 2>&1 &
  sound_server_pid=$!
  local deadline=$((SECONDS + 30))
  until pactl info > /dev/null 2>&1; do
    kill -0 "$sound_server_pid" 2> /dev/null && [ "$SECONDS" -lt "$deadline" ] ||
      { echo "FAIL: the sound server did not start: $(tail -c 1000 "$root/log")"; exit 1; }
    sleep 0.05
  done
  sound_server_keep_sink beep
}

# A null sink that no stream asks a latency of sleeps 2 s (its longest) before it looks at its
# streams again: new, and after a stream came or went. A stream that starts there meanwhile
# sounds late, and is cut short by its own pause. A recording of its monitor, kept for as
# long as the sink is there, asks for 20 ms; the sink is ready once its latency is that short.
sound_server_keep_sink() {
  parec --device="$1.monitor" --latency-msec=20 --raw > /dev/null 2>&1 &
  sound_keeper_pids+=($!)
  sound_server_sink_ready "$1"
}

# Waits until the sink SINK is ready.
sound_server_sink_ready() {
  local deadline=$((SECONDS + 30))
  until pactl list sinks 2> /dev/null | awk -v sink="$1" '
      /^\tName: / { here = ($2 == sink) }
      here && /^\tLatency: / { short = ($2 < 100000) }
      END { exit !short }'; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "FAIL: the sink $1 did not get ready"; exit 1; }
    sleep 0.05
  done
}

sound_server_add_sink() {
  sound_sink_module=$(pactl load-module module-null-sink sink_name="$1" rate=44100 channels=2) ||
    { echo "FAIL: no sink $1"; exit 1; }
  sound_server_keep_sink "$1"
}

sound_server_record() {
  local deadline=$((SECONDS + 30))
  parec --device="${2:-beep}.monitor" --rate=44100 --channels=2 --format=s16le --latency-msec=20 \
    --file-format=wav "$1" &
  sound_record_pids+=($!)
  until pactl list source-outputs 2> /dev/null | grep -q "application.process.id = \"$!\""; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "FAIL: the recording of ${2:-beep} did not start"; exit 1; }
    sleep 0.02
  done
}

sound_server_record_stop() {
  local pid
  for pid in "${sound_record_pids[@]}"; do
    kill -INT "$pid" 2> /dev/null
    wait "$pid" 2> /dev/null
  done
  sound_record_pids=()
}

sound_server_corked() {
  local inputs
  inputs=$(pactl list sink-inputs 2> /dev/null | grep -E '^[[:space:]]*Corked:') || return 1
  ! grep -q 'Corked: no' <<< "$inputs"
}

sound_server_stop() {
  local pid
  sound_server_record_stop
  for pid in "${sound_keeper_pids[@]}"; do
    kill "$pid" 2> /dev/null
    wait "$pid" 2> /dev/null
  done
  sound_keeper_pids=()
  if [ -n "$sound_server_pid" ]; then
    # A server that a test stopped takes no signal but SIGKILL until it goes on.
    kill -CONT "$sound_server_pid" 2> /dev/null
    kill "$sound_server_pid" 2> /dev/null
    wait "$sound_server_pid" 2> /dev/null
    sound_server_pid=""
  fi
}
