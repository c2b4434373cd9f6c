#!/usr/bin/env bash
# Whole-process speed of tarnview-png against Debian's ansilove on the same
# files: the samples and, when present, ../shared/art/. ansilove takes one
# file a run, so it runs once per file, as a script over a gallery would.
#   bench/png_vs_ansilove.sh [BUILD_DIR] [REPEATS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
repeats=${2:-5}
png="$build/tarnview-png"
[ -x "$png" ] || { echo "no $png: build it first" >&2; exit 2; }
if ! command -v ansilove >/dev/null; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get install -y -qq ansilove >/dev/null
fi

files=()
for f in samples/* ../shared/art/*; do
    [ -f "$f" ] && [[ "$f" != *.md ]] && files+=("$f")
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The best of the repeats: other work on the machine only ever adds time.
best() {
    local best=""
    for _ in $(seq "$repeats"); do
        rm -rf "$out"/*
        local t0 t1
        t0=$(date +%s%N)
        "$@" >/dev/null 2>&1
        t1=$(date +%s%N)
        local ms=$(((t1 - t0) / 1000000))
        if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    done
    echo "$best"
}

ansilove_all() { for f in "${files[@]}"; do ansilove -q -o "$out/$(basename "$f").png" "$f" || true; done; }
size_of() { du -cb "$out"/*.png | tail -1 | cut -f1; }

a=$(best ansilove_all)
ansilove_all
a_size=$(size_of)
p1=$(best "$png" -j 1 -o "$out" "${files[@]}")
p_size=$(size_of)
pn=$(best "$png" -o "$out" "${files[@]}")

echo "files:                    ${#files[@]}"
echo "ansilove, one run a file: ${a} ms, ${a_size} bytes of PNG"
echo "tarnview-png -j 1:        ${p1} ms, ${p_size} bytes of PNG"
echo "tarnview-png -j $(nproc):       ${pn} ms"
awk -v a="$a" -v p="$p1" 'BEGIN { printf "ratio at -j 1:            %.1fx faster\n", a / (p > 0 ? p : 1) }'
