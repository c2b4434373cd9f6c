#!/usr/bin/env bash
# The browser's listing of a folder of 1,000 files that are neither art nor
# archives by name opens none of them, nor a file named as an archive on a
# pseudo file system (a link to /proc): a whole scripted run under strace,
# drive C: the host's root, every open the process makes counted by name. The
# art file and the archive beside them are opened (the SAUCE reader, the
# archive's leading bytes), which shows the count sees opens made relative to
# a directory.
#   listing_opens_test.sh TARNVIEW-RUN
set -uo pipefail

RUN=$(realpath "$1")
command -v strace >/dev/null || { echo "strace is needed (build.sh installs it)"; exit 1; }

work=$(mktemp -d /tmp/tarn-opens-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/art"
for i in $(seq -w 1 1000); do printf 'PK\003\004 data %s' "$i" > "$work/art/data$i.bin"; done
printf '\033[1;33mart\033[0m\r\n' > "$work/art/one.ans"
printf 'PK\005\006%018d' 0 > "$work/art/pack.zip"  # an empty ZIP
ln -s /proc/self/status "$work/art/proc.zip"
printf 'frames 5\ntap Esc\nms 3000\n' > "$work/script"

# LeakSanitizer cannot run under ptrace; the sanitizer build's leaks are
# looked for by every other test.
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
    strace -f -qq -e trace=open,openat,openat2 -o "$work/trace" \
    "$RUN" --root / --start "$work/art" "$work/script" > /dev/null
code=$?
failures=0
[ "$code" -eq 0 ] || { echo "FAIL: the run ended with $code"; failures=1; }
data=$(grep -c 'data[0-9]\{4\}\.bin' "$work/trace")
art=$(grep -c '"one\.ans"' "$work/trace")
pack=$(grep -c '"pack\.zip"' "$work/trace")
# Looked at as a path (O_PATH) it is; opened for reading it must not be.
proc=$(grep -c 'proc\.zip.*O_PATH' "$work/trace")
proc_read=$(grep -E 'proc\.zip|/status"' "$work/trace" | grep -vc 'O_PATH')
echo "opens: data files $data, one.ans $art, pack.zip $pack, proc.zip $proc (for reading $proc_read)"
[ "$data" -eq 0 ] || { echo "FAIL: files named neither art nor archive were opened"; failures=1; }
[ "$proc_read" -eq 0 ] || { echo "FAIL: a file on a pseudo file system was opened"; failures=1; }
[ "$art" -ge 1 ] && [ "$pack" -ge 1 ] && [ "$proc" -ge 1 ] || { echo "FAIL: the trace does not show the opens it should"; failures=1; }
exit "$failures"
