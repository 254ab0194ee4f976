#!/usr/bin/env bash
# Starts the real valdorin binary under Xvfb in a fresh program directory, finds its main
# window, quits with Ctrl+C (File "E&xit") and checks the pan file it leaves behind.
# Usage: smoke.sh VALDORIN VALDORIN_CLI
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/xwindow.sh"
valdorin="$1"
cli="$2"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
"$cli" seed "$dir"
rm "$dir/Panning.dat"
printf '0\r\n0\r\n0\r\n-300\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n1200\r\n' \
    >"$dir/Panning.dat"
cp "$dir/Panning.dat" "$dir/expected.dat"

cd "$dir"
VALDORIN_AUDIO=null "$valdorin" >"$dir/out.log" 2>&1 &
pid=$!

window="$(find_window '^Valdorin Pro v5.0$' 10 "$pid")" || {
    cat "$dir/out.log"
    echo "main window not found"
    kill "$pid" 2>/dev/null || true
    exit 1
}
quit_program "$pid" "$window" || { echo "valdorin exited with $?"; cat "$dir/out.log"; exit 1; }

cmp "$dir/Panning.dat" "$dir/expected.dat" || { echo "Panning.dat differs"; od -c "$dir/Panning.dat" | head; exit 1; }
echo "smoke test passed"
