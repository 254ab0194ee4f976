# Finding, focusing and closing the real program's windows under Xvfb, for the tests that run
# the valdorin binary. Source it; it needs xdotool.

# visible_window PATTERN: the id of the first visible window whose name matches, or nothing.
visible_window() {
    xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true
}

# find_window PATTERN [SECONDS] [PID]: waits up to SECONDS (30) for a visible window whose name
# matches and prints its id. Fails when none shows in time, or at once when PID, if given, has
# ended; says which on standard error.
find_window() {
    local pattern="$1" tries=$((${2:-30} * 10)) pid="${3:-}" id
    for _ in $(seq 1 "$tries"); do
        id="$(visible_window "$pattern")"
        [ -n "$id" ] && { echo "$id"; return 0; }
        if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
            echo "valdorin exited early" >&2
            return 1
        fi
        sleep 0.1
    done
    echo "no window named $pattern" >&2
    return 1
}

# wait_gone PATTERN SECONDS: waits until no visible window's name matches; fails when one stays.
wait_gone() {
    for _ in $(seq 1 $(($2 * 10))); do
        [ -z "$(visible_window "$1")" ] && return 0
        sleep 0.1
    done
    return 1
}

# focus_window ID: gives the window the focus. Without a window manager the program stays
# inactive, and its timers still, until one of its windows has the focus.
focus_window() {
    xdotool windowfocus --sync "$1" 2>/dev/null || true
    sleep 0.3
}

# quit_program PID WINDOW: File "E&xit" (Ctrl+C) in WINDOW, then waits up to 10 s for the
# program to end. Returns its exit status; when it did not quit, ends it and returns 124.
quit_program() {
    local pid="$1" status=0
    focus_window "$2"
    xdotool key ctrl+c
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "valdorin did not quit on Ctrl+C" >&2
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        return 124
    fi
    wait "$pid" || status=$?
    return "$status"
}
