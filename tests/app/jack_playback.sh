#!/usr/bin/env bash
# Starts a private JACK server (the dummy backend: no sound card, 48000 Hz, 256-frame periods)
# under a name no other server has, and runs the window test that plays through it
# (JackPlayback in the window tests, which records Valdorin's ports with jack_rec and stops the
# server at the end). Exits 77 (skipped) where JACK's tools are missing or the server cannot
# start; the server never outlives the script.
# Usage: jack_playback.sh WINDOW_TESTS
set -euo pipefail
tests="$1"

skip() {
    echo "SKIPPED: $*"
    exit 77
}

for tool in jackd jack_lsp jack_rec; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (package jackd2)"
done

work="$(mktemp -d)"
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# Ended from outside (ctest's timeout, Ctrl+C): the exit runs the clean-up.
trap 'exit 143' TERM INT HUP

export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
mkdir -p -m 700 "$HOME" "$XDG_RUNTIME_DIR"
export JACK_DEFAULT_SERVER="valdorin-test-$$"
export JACK_NO_START_SERVER=1
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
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

status=0
VALDORIN_TEST_JACK_SERVER_PID="$server" VALDORIN_AUDIO_REPORT=1 \
    "$tests" --gtest_filter='JackPlayback.*' --gtest_also_run_disabled_tests || status=$?
wait "$server" 2>/dev/null || true
server=""
echo "--- the JACK server's log"
cat "$work/jackd.log"
exit "$status"
