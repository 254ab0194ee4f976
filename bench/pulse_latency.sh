#!/usr/bin/env bash
# Runs the tick-to-sound benchmark (BM_TickToSound of valdorin_steps_bench) on a PulseAudio
# null sink: a private daemon, reached the way a desktop reaches it (PortAudio, ALSA's
# PulseAudio plugin). Extra arguments go to the benchmark; VALDORIN_BENCH_SECONDS sets how
# long each measure plays.
# Usage: pulse_latency.sh STEPS_BENCH [benchmark arguments...]
set -euo pipefail
bench="$1"
shift
for tool in pulseaudio pactl; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 1; }
done
work="$(mktemp -d)"
daemon=""
cleanup() {
    [ -n "$daemon" ] && kill "$daemon" 2>/dev/null && wait "$daemon" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$work/run" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$HOME"
unset PULSE_SERVER PULSE_SINK PULSE_COOKIE
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
    -L "module-null-sink sink_name=valdorin_bench rate=44100 channels=2" \
    -L module-native-protocol-unix >"$work/pulse.log" 2>&1 &
daemon=$!
for _ in $(seq 1 100); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
done
pactl set-default-sink valdorin_bench
VALDORIN_AUDIO=portaudio VALDORIN_AUDIO_REPORT=1 ASAN_OPTIONS=detect_leaks=0 \
    "$bench" --benchmark_filter='BM_TickToSound/1/' "$@"
