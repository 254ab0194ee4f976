#!/usr/bin/env bash
# Recovery after a crash, through the real valdorin binary under Xvfb:
#  1. edit cells, the tempo, the loop count and the play list; kill the program with SIGKILL;
#  2. start again, answer Yes: the work is back (Save Pattern writes it, and the next recovery
#     copy holds it); kill again;
#  3. start again, answer No: the copy is gone;
#  4. change the work, Ctrl+C (Exit): the question "Quit and lose ..." shows and the program
#     runs on; No keeps it running with its copy; Ctrl+C, Yes: it quits and leaves no copy.
#  5. open a WAV file into sample slot 1, put Sample1 into the grid, SIGKILL; start again,
#     answer Yes: Save Pattern holds slot 1's file again, and the song saved with it renders
#     the slot's sound; with everything saved, Ctrl+C quits without a question.
# Usage: recovery.sh VALDORIN VALDORIN_CLI
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/xwindow.sh"
valdorin="$1"
cli="$2"
dir="$(mktemp -d)"
pid=""
cleanup() {
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT
"$cli" seed "$dir"
cd "$dir"
copy="$dir/temp/recovery.dat"

fail() {
    echo "FAIL: $*"
    echo "--- program output"
    cat "$dir/out.log" || true
    [ -f "$copy" ] && { echo "--- recovery copy"; cat -A "$copy"; }
    [ -f "$dir/first.dat" ] && { echo "--- copy left by the crash"; cat -A "$dir/first.dat"; }
    exit 1
}

start() {
    VALDORIN_AUDIO=null "$valdorin" >>"$dir/out.log" 2>&1 &
    pid=$!
}

main_window() {
    window="$(find_window '^Valdorin Pro v')" || fail "main window not found"
    focus_window "$window"
}

# Clicks a control of the main window at its place in the window's client area (the menu bar,
# about 21 pixels high, comes first; every point below lies well inside its control).
click() {
    xdotool mousemove --window "$window" "$1" $(($2 + 21)) click 1
    sleep 0.2
}

keys() {
    xdotool key --delay 60 "$@"
    sleep 0.2
}

kill_hard() {
    kill -9 "$pid"
    wait "$pid" 2>/dev/null || true
    pid=""
}

wait_for_copy() {
    for _ in $(seq 1 300); do
        [ -f "$copy" ] && grep -q "$1" "$copy" && return 0
        sleep 0.1
    done
    fail "no recovery copy holding $1"
}

wait_for_file() {
    for _ in $(seq 1 300); do
        [ -f "$1" ] && return 0
        sleep 0.1
    done
    fail "$2"
}

# Waits up to 30 s for the program to end; fails with the message if it does not.
wait_for_exit() {
    for _ in $(seq 1 300); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "$1"
    wait "$pid" || fail "valdorin exited with $?"
    pid=""
}

line() { sed -n "$(($2 + 1))p" "$1" | tr -d '\r'; }

# ---- 1. Work, then a crash ----
start
main_window
[ -f "$copy" ] && fail "a copy before any change"
click 70 202                      # the pattern name box
keys ctrl+a
xdotool type --delay 60 "Groove"
click 407 200                     # Save Pattern: Groove.pat, and Groove on the play list
[ -f "$dir/Groove.pat" ] || fail "Save Pattern wrote nothing"
click 50 40                       # the pattern library's second entry, Groove
click 130 72                      # add to the play list: Groove twice now
click 400 82                      # the instrument chooser
keys ctrl+a
xdotool type --delay 60 "Kick      [ ]"
keys Return                       # Insert instrument: cell (1,2), and the grid has the focus
keys Down Right Return 7          # cell (2,3), with the volume digit 7
click 552 219                     # the loop count
keys ctrl+a 3
keys Tab Prior Prior              # the tempo bar, moved two pages
wait_for_copy "^Kick      \[7\]"
sleep 1.5                         # the last changes reach the copy too
kill_hard
[ -f "$copy" ] || fail "the copy went with the crash"
cp "$copy" "$dir/first.dat"

# ---- 2. Yes brings the work back ----
start
question="$(find_window '^Question$')" || fail "no question after the crash"
focus_window "$question"
keys y
main_window
click 407 200                     # Save Pattern writes the restored grid, tempo and loops
sleep 0.5
pat="$dir/Groove.pat"
[ "$(line "$pat" 15)" = "Kick      [ ]" ] || fail "cell (1,2) not back: $(line "$pat" 15)"
[ "$(line "$pat" 23)" = "Kick      [7]" ] || fail "cell (2,3) not back: $(line "$pat" 23)"
saved_tempo="$(line "$pat" 133)"
[ "$saved_tempo" != 60 ] || fail "the tempo is not back"
[ "$(line "$pat" 134)" = 3 ] || fail "the loop count is not back: $(line "$pat" 134)"
click 70 202                      # one more change, so that a new copy is written
keys End 2
wait_for_copy "^Groove2"
sleep 0.5
kill_hard
[ "$(grep -c '^-Groove' "$copy")" = 2 ] || fail "the play list is not back"
grep -q "^Kick      \[7\]" "$copy" || fail "the cells are not in the new copy"
grep -qx "$saved_tempo"$'\r' "$copy" || fail "the tempo is not in the new copy"

# ---- 3. No discards the copy ----
start
question="$(find_window '^Question$')" || fail "no question after the second crash"
focus_window "$question"
keys n
main_window
sleep 0.5
[ -f "$copy" ] && fail "No kept the copy"
click 552 219                     # a change, so that a copy is written again
keys ctrl+a 5
wait_for_copy "^5"$'\r'
click 300 400                     # back to the grid (an empty chooser changes no cell)

# ---- 4. Exit asks before unsaved work goes; No keeps it, Yes quits without a copy ----
answer_exit() {
    keys ctrl+c                   # File "E&xit"
    question="$(find_window '^Question$')" || fail "Exit asked nothing about the unsaved work"
    sleep 1.5
    kill -0 "$pid" 2>/dev/null || fail "valdorin quit while asking"
    [ -f "$copy" ] || fail "the copy went before the user answered"
    focus_window "$question"
    keys "$1"
}
answer_exit n
sleep 1
kill -0 "$pid" 2>/dev/null || fail "No quit all the same"
[ -f "$copy" ] || fail "No lost the copy"
grep -q "^5"$'\r' "$copy" || fail "No changed the work"
main_window
answer_exit y
wait_for_exit "valdorin did not quit on Yes"
[ -f "$copy" ] && fail "the exit the user agreed to left the copy"

# ---- 5. A sample slot survives a crash, and its sound plays again ----
"$cli" kit unpack "$dir/power.dxg" "$dir/sounds" >/dev/null
sample="$dir/sounds/Tone.wav"
mv "$dir/sounds/8.wav" "$sample"  # the first cymbal of the default kit
start
main_window
samples="$(find_window '^Samples$')" || fail "no sample picker"
xdotool mousemove --window "$samples" 50 28 click 1   # slot button 1: the chooser takes Sample1
sleep 0.3
importer="$(find_window '^Sample 1 : ')" || fail "the importer did not open on slot 1"
focus_window "$importer"
keys alt+f o                      # the importer's File > Open
dialog="$(find_window '^Open$')" || fail "no open dialog"
focus_window "$dialog"
sleep 0.2
xdotool type --delay 20 "$sample"
keys Return
find_window ' - Tone\.wav$' >/dev/null || fail "the importer did not open the sample"
main_window
click 300 400                     # a grid cell takes Sample1
wait_for_copy "Tone\.wav"
wait_for_copy "^Sample1"$'\r'
sleep 0.5
kill_hard

start
question="$(find_window '^Question$')" || fail "no question after the crash with a sample"
focus_window "$question"
keys y
main_window
click 70 202                      # the pattern name box
keys ctrl+a
xdotool type --delay 60 "Tone"
click 407 200                     # Save Pattern: Tone.pat, and Tone on the play list
pat="$dir/Tone.pat"
wait_for_file "$pat" "Save Pattern wrote nothing after the restore"
grep -q "^Sample1"$'\r' "$pat" || fail "the Sample1 cell is not back"
[ "$(line "$pat" 135)" = "$sample" ] || fail "slot 1 is not back: $(line "$pat" 135)"
keys ctrl+s                       # Save Song: the play list and slots 1 to 8
dialog="$(find_window '^Save As$')" || fail "no save dialog"
focus_window "$dialog"
sleep 0.2
xdotool type --delay 20 "$dir/Tone.sng"
keys Return
wait_for_file "$dir/Tone.sng" "Save Song wrote nothing"
# The song renders through the same code as the program's Render: slot 1 must sound.
"$cli" render "$dir/Tone.sng" "$dir/tone.wav" --dir "$dir" >/dev/null || fail "the song did not render"
peak="$(tail -c +45 "$dir/tone.wav" | od -An -v -t d2 |
        awk '{ for (i = 1; i <= NF; i++) { v = $i < 0 ? -$i : $i; if (v > m) m = v } } END { print m + 0 }')"
[ "$peak" -gt 1000 ] || fail "the recovered slot is silent (peak $peak)"
main_window
click 200 300                     # back to the grid, on an empty cell (an empty chooser changes
                                  # no cell)
keys ctrl+c                       # everything is saved: no question
wait_for_exit "valdorin did not quit with everything saved"
[ -f "$copy" ] && fail "a clean exit left the copy"
echo "recovery test passed"
