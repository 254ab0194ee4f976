#!/bin/sh
# Kit, pattern and song files are Valdorin's in the desktop's MIME database once the program is
# installed: the install puts the MIME package in place and builds the database, each glob
# outweighs any other program's for the same extension, and the desktop entry names the three
# types. Arguments: the build directory, the system's MIME directory (may be missing).
set -eu
build="$1"
system_mime="${2:-/usr/share/mime}"
command -v update-mime-database >/dev/null || { echo "no update-mime-database"; exit 77; }
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
cmake --install "$build" --prefix "$root" >/dev/null

globs="$root/share/mime/globs2"
[ -f "$globs" ] || { echo "the install built no MIME database"; exit 1; }
for pair in kit:dxg pattern:pat song:sng; do
    type="application/x-valdorin-${pair%%:*}"
    glob="*.${pair#*:}"
    ours="$(awk -F: -v t="$type" -v g="$glob" '$2 == t && $3 == g { print $1 }' "$globs")"
    [ -n "$ours" ] || { echo "$glob is not $type"; exit 1; }
    if [ -f "$system_mime/globs2" ]; then
        awk -F: -v t="$type" -v g="$glob" -v w="$ours" \
            '$3 == g && $2 != t && $1 + 0 >= w + 0 { print "outweighed: " $0; bad = 1 }
             END { exit bad }' "$system_mime/globs2"
    fi
    grep -q "<comment>Valdorin" "$root/share/mime/$type.xml" ||
        { echo "$type has no comment"; exit 1; }
done

desktop="$root/share/applications/valdorin.desktop"
line="$(grep '^MimeType=' "$desktop")"
for type in kit pattern song; do
    case "$line" in
        *"application/x-valdorin-$type;"*) ;;
        *) echo "the desktop entry lacks application/x-valdorin-$type"; exit 1 ;;
    esac
done
echo "MIME types installed"
