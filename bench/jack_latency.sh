#!/usr/bin/env bash
# Runs the note-to-sound benchmark (BM_NoteToSound of valdorin_live_note_bench) through JACK: a
# private JACK server (the dummy backend, 48000 Hz, 256-frame periods) under a name of its own.
# Extra arguments go to the benchmark.
# Usage: jack_latency.sh LIVE_NOTE_BENCH [benchmark arguments...]
set -euo pipefail
bench="$1"
shift
command -v jackd >/dev/null || { echo "jackd is not installed (package jackd2)"; exit 1; }
work="$(mktemp -d)"
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP
export JACK_DEFAULT_SERVER="valdorin-bench-$$" JACK_NO_START_SERVER=1
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
server=$!
for _ in $(seq 1 100); do
    jack_lsp >/dev/null 2>&1 && break
    sleep 0.1
done
VALDORIN_AUDIO=jack ASAN_OPTIONS=detect_leaks=0 "$bench" --benchmark_filter='BM_NoteToSound/1/' "$@"
