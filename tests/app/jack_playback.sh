#!/usr/bin/env bash
# Plays a two-pattern song in the real valdorin binary through JACK: a private JACK server of
# the test's own (the dummy backend, 48000 Hz, 256-frame periods, no sound card), chosen in the
# settings file as a user chooses it in Options > Audio Output. Checks that Valdorin is the
# client "Valdorin" with two output ports connected to the system playback ports, that it runs
# at the server's rate and period, and, from a recording of its ports made by jack_rec, that
# the steps arrive one step interval apart counted in frames at 48000 Hz (the kit's 44100 Hz
# sounds converted to the server's rate). Then the server stops under the program, which must
# notice it and play on through the default output. Run under Xvfb; exits 77 (skipped) where
# JACK's tools are missing or the server cannot start.
# Usage: jack_playback.sh VALDORIN VALDORIN_CLI ONSETS
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/xwindow.sh"
valdorin="$1"
cli="$2"
onsets="$3"

skip() {
    echo "SKIPPED: $*"
    exit 77
}

for tool in jackd jack_lsp jack_rec xdotool; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (packages jackd2, xdotool)"
done

work="$(mktemp -d)"
server=""
recorder=""
program=""
cleanup() {
    for pid in "$program" "$recorder" "$server"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
# Ended from outside (ctest's timeout, Ctrl+C): the exit runs the clean-up, so that no JACK
# server outlives the test.
trap 'exit 143' TERM INT HUP

# A server of our own, under a name no other server has; its clients find it by that name.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
mkdir -p -m 700 "$HOME" "$XDG_RUNTIME_DIR"
export JACK_DEFAULT_SERVER="valdorin-test-$$"
export JACK_NO_START_SERVER=1
unset VALDORIN_AUDIO VALDORIN_AUDIO_LATENCY_MS
rate=48000
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r $rate -p 256 >"$work/jackd.log" 2>&1 &
server=$!
for _ in $(seq 1 100); do
    jack_lsp >/dev/null 2>&1 && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
if ! jack_lsp >/dev/null 2>&1; then
    cat "$work/jackd.log"
    skip "the JACK server did not start"
fi

# The user's choice, as the Audio Output window writes it.
mkdir -p "$XDG_CONFIG_HOME/valdorin"
printf '[audio]\ndevice=JACK Audio Connection Kit: system\n' >"$XDG_CONFIG_HOME/valdorin/settings.ini"

# Two patterns of 16 steps, a rimshot on every step: A at tempo 60 (a step every 120 ms) 4 times
# over, B at tempo 90 (every 180 ms) 3 times over.
dir="$work/programdir"
"$cli" seed "$dir" >/dev/null
pattern() { # NAME TEMPO LOOPS
    {
        printf '%s\r\nLength:\r\n16\r\nTime:\r\n4\r\n\r\n\r\n' "$1"
        printf '\r\n'
        for c in 1 2 3 4 5 6; do printf 'Channel %s\r\n' "$c"; done
        for step in $(seq 1 16); do
            printf '%s\r\nRimshot   [1]\r\n\r\n\r\n\r\n\r\n\r\n' "$step"
        done
        printf '17\r\n\r\n\r\n\r\n\r\n\r\n\r\n'
        printf '%s\r\n%s\r\n' "$2" "$3"
        for _ in $(seq 1 32); do printf 'Blank.wav\r\n44100\r\n'; done
    } >"$dir/$1.pat"
}
pattern A 60 4
pattern B 90 3
printf 'A\r\nB\r\n' >"$dir/song.sng"

cd "$dir"
VALDORIN_AUDIO_REPORT=1 "$valdorin" >"$work/valdorin.log" 2>&1 &
program=$!
window="$(find_window '^Valdorin Pro v5.0$' 10 "$program")" || {
    cat "$work/valdorin.log"
    echo "main window not found"
    exit 1
}
focus_window "$window"
sleep 2

failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}
ports="$(jack_lsp -c)"
echo "$ports"
for port in Valdorin:out_0 Valdorin:out_1; do
    grep -qx "$port" <<<"$ports" || fail "no port $port"
done
# Each output port is connected to a playback port of the system.
awk '/^Valdorin:out_[01]$/ { p = 1; next } /^[^ ]/ { p = 0 } p && /system:playback_/ { n++ }
     END { exit n == 2 ? 0 : 1 }' <<<"$ports" || fail "the ports are not connected to the system playback ports"
grep -q "^valdorin audio: buffer 256 frames, .* $rate Hz" "$work/valdorin.log" ||
    fail "valdorin does not run at the server's rate and period"

# 1 s to the first step, 64 steps of 120 ms and 48 of 180 ms: 17 s; the recording runs 24 s.
jack_rec -f "$work/recording.wav" -d 24 -b 16 Valdorin:out_0 Valdorin:out_1 >"$work/rec.log" 2>&1 &
recorder=$!
sleep 1
# Open Song (Ctrl+O), the file's name typed into the dialog, then Play Song (F5).
xdotool key ctrl+o
sleep 2
xdotool type --delay 20 "$dir/song.sng"
xdotool key Return
sleep 1
focus_window "$window"
sleep 0.2
xdotool key F5
wait "$recorder" || true
recorder=""

# The server stops under the program: it notices, closes the stream and plays on.
kill "$server"
wait "$server" 2>/dev/null || true
server=""
for _ in $(seq 1 100); do
    grep -q "^valdorin audio: the device stopped taking sound" "$work/valdorin.log" && break
    sleep 0.1
done
grep -q "^valdorin audio: the device stopped taking sound" "$work/valdorin.log" ||
    fail "valdorin did not notice that the JACK server stopped"
sleep 1
status=0
quit_program "$program" "$window" || status=$?
program=""
cat "$work/valdorin.log"
[ "$status" -eq 0 ] || fail "valdorin exited with $status"

# Every step lies on its frame; the quarter of a millisecond covers where the converted sound
# crosses the onset threshold, and a drift of the clock model on a loaded machine. A wrong rate
# moves a gap by milliseconds, a lost period by 5.3 ms.
"$onsets" "$work/recording.wav" $rate 64x120 47x180 --tolerance-ms 0.25 || fail "the steps are not where they belong"
[ "$failed" -eq 0 ] || { echo "jack playback test failed"; exit 1; }
echo "jack playback test passed"
