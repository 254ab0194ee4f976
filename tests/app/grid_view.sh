#!/usr/bin/env bash
# The main window of the real program under Xvfb, read from its picture:
#  1. at the start-up size the grid shows its 16 step rows whole, without scrolling;
#  2. the time signature list opens wide enough for its longest entry beside a scroll bar;
#  3. during pattern playback the picture changes as the heard step moves (a channel muted).
# Usage: grid_view.sh VALDORIN VALDORIN_CLI VALDORIN_GRAB [PICTURE.png]
# With PICTURE.png, the window during playback is saved there (the manual's picture).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/xwindow.sh"
valdorin="$1"
cli="$2"
grab="$3"
picture="${4:-}"
dir="$(mktemp -d)"
pid=""
cleanup() {
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT
"$cli" seed "$dir"
cd "$dir"

fail() {
    echo "FAIL: $*"
    echo "--- program output"
    cat "$dir/out.log" || true
    exit 1
}

VALDORIN_AUDIO=null "$valdorin" >>"$dir/out.log" 2>&1 &
pid=$!
window="$(find_window '^Valdorin Pro v' 30 "$pid")" || fail "main window not found"
focus_window "$window"
sleep 0.5

# ---- 1. All 16 steps in view ----
# Column 6's cells: no text, no cursor.
read -r _ rows _ top < <("$grab" rows "$window" $((6 * 73 + 36)))
[ "$rows" -ge 16 ] || fail "the grid shows $rows step rows whole, not 16"
echo "grid: $rows step rows whole, the first at y $top"

# The menu bar's height, from where the first step row lies: client y 230 is the grid's top,
# then its frame (1 or 2 pixels) and the two header rows.
menu=$((top - 230 - 2 * 14 - 2))
click() {
    xdotool mousemove --window "$window" "$1" $(($2 + menu)) click 1
    sleep 0.3
}
keys() {
    xdotool key --delay 60 "$@"
    sleep 0.2
}

# ---- 2. The time signature list's width ----
read -r _ widest _ scrollbar < <("$grab" widest)
before="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | sort)"
click $((148 + 50)) 202  # the list's arrow
after="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | sort)"
popup="$(comm -13 <(echo "$before") <(echo "$after") | head -n 1)"
[ -n "$popup" ] || fail "the time signature list did not open"
width="$(xdotool getwindowgeometry "$popup" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')"
# Room for the scroll bar, the frame and the margins around an item's text too.
[ "$width" -ge $((widest + scrollbar + 12)) ] ||
    fail "the list opens $width pixels wide; its longest entry takes $widest, a scroll bar $scrollbar"
echo "time signatures: list $width wide, longest entry $widest, scroll bar $scrollbar"
keys Escape
focus_window "$window"

# ---- 3. A beat, channel 3 muted, the heard step marked ----
# A right press gives the grid the focus; on the empty current cell it changes nothing.
xdotool mousemove --window "$window" 300 $((230 + 2 * 14 + 7 + 6 * 14 + menu)) click 3
sleep 0.3
put() {  # put INSTRUMENT CELL-MOVES...: moves the grid cursor from step 1, then Enter with it
    local instrument="$1"
    shift
    keys Prior Prior Home
    [ "$#" -gt 0 ] && keys "$@"
    click 400 82  # the instrument chooser
    keys ctrl+a
    xdotool type --delay 30 "$instrument"
    keys Return
}
put "Kick      [ ]" Home
put "Kick      [ ]" Home Down Down Down Down Down Down Down Down
put "Snare     [3]" Home Right Down Down Down Down
put "Snare     [3]" Home Right Down Down Down Down Down Down Down Down Down Down Down Down
for step in 0 2 4 6 8 10 12 14; do
    moves=(Home Right Right)
    for _ in $(seq 1 "$step"); do moves+=(Down); done
    put "ClsHiat   [5]" "${moves[@]}"
done
click $((3 * 73 + 12 + 12)) $((216 + 7))  # M of channel 3
click $((472 + 8)) $((158 + 8))           # Repeat
keys F6
sleep 1.2
"$grab" save "$window" "$dir/a.png"
sleep 0.35
"$grab" save "$window" "$dir/b.png"
sleep 0.35
"$grab" save "$window" "$dir/c.png"
if ! "$grab" differ "$dir/a.png" "$dir/b.png" && ! "$grab" differ "$dir/b.png" "$dir/c.png"; then
    fail "three pictures of the window during playback are the same"
fi
if [ -n "$picture" ]; then
    "$grab" small "$dir/b.png" "$picture"
fi
keys F8
# Exit asks before the unsaved beat goes.
focus_window "$window"
keys ctrl+c
question="$(find_window '^Question$' 10)" || fail "no question before the unsaved work goes"
focus_window "$question"
keys y
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "valdorin did not quit"
wait "$pid" || fail "valdorin exited with $?"
pid=""
echo "grid view checked"
