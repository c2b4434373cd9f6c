#!/usr/bin/env bash
# What a person's window costs: the real tarnview in an X window on a private
# virtual X server (Xvfb, 1920x1080 unless XVFB_SCREEN says otherwise), driven
# with synthetic keys (xdotool). For each scene: the CPU the whole process
# uses over SECONDS of wall time (utime + stime from /proc), its peak memory
# (VmHWM) and threads at the end, and whether LLVM got loaded; then, with
# --bench, the window benchmarks on the same server.
#   tools/measure_sdl.sh [--bench] [BUILD_DIR] [LONG_ART]
# BUILD_DIR defaults to build. LONG_ART, a file of at least 1000 lines such as
# a big ANSI piece, is scrolled with Down held; without it a generated
# 1000-line document is. SECONDS_PER_SCENE defaults to 10, REPEATS to 1;
# ONLY, a regular expression, picks scenes by name.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=0
if [ "${1:-}" = "--bench" ]; then bench=1; shift; fi
build="${1:-build}"
long_art="${2:-}"
seconds="${SECONDS_PER_SCENE:-10}"
repeats="${REPEATS:-1}"
tarnview="$(realpath "$build/tarnview")"
[ -x "$tarnview" ] || { echo "no $tarnview: build it first" >&2; exit 1; }
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (apt-get install xvfb xdotool)" >&2; exit 1; }
done

work="$(mktemp -d /tmp/tarn-measure-XXXXXX)"
pid=""
exec 3< <(Xvfb -displayfd 1 -screen 0 "${XVFB_SCREEN:-1920x1080x24}" -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ xvfb <&3
read -r number <&3
export DISPLAY=":$number"
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A screen of text with one blinking word, and a long document: A-BLINK.ANS
# and B-LONG.ANS are the last two entries of the listing.
{
    for i in $(seq 1 20); do printf '\e[0;37mLine %d of a quiet screen.\r\n' "$i"; done
    printf '\e[0;37mThe harbour lights are \e[5;1;33mblinking\e[0;37m tonight.\r\n'
} >"$work/A-BLINK.ANS"
if [ -n "$long_art" ]; then
    ln -s "$(realpath "$long_art")" "$work/B-LONG.ANS"
else
    for i in $(seq 1 1000); do
        printf '\e[%d;%dm line %d \xb0\xb1\xb2\xdb of a long document, scrolled with Down held\r\n' \
            $((30 + i % 8)) $((40 + i / 8 % 8)) "$i"
    done >"$work/B-LONG.ANS"
fi

clk_tck="$(getconf CLK_TCK)"
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# scene NAME WINDOW_SIZE|- KEYS... [-- HELD_KEY]: starts tarnview, types KEYS,
# resizes the window, then measures with HELD_KEY held (if any).
scene() {
    local name=$1 size=$2; shift 2
    [[ -n "${ONLY:-}" && ! "$name" =~ $ONLY ]] && return
    local keys=() held=""
    while [ $# -gt 0 ]; do
        if [ "$1" = "--" ]; then held=$2; break; fi
        keys+=("$1"); shift
    done
    for run in $(seq 1 "$repeats"); do
        (cd "$work" && exec "$tarnview" >/dev/null 2>"$work/stderr") &
        pid=$!
        local wid
        wid="$(timeout 10 xdotool search --sync --onlyvisible --name 'Tarnwick ANSI Viewer' | head -1)"
        [ -n "$wid" ] || { echo "$name: no window; $(cat "$work/stderr")" >&2; exit 1; }
        xdotool windowfocus "$wid"
        sleep 0.5
        [ ${#keys[@]} -gt 0 ] && xdotool key --delay 150 "${keys[@]}"
        [ "$size" != "-" ] && xdotool windowsize "$wid" "${size%x*}" "${size#*x}"
        sleep 1.5
        [ -n "$held" ] && xdotool keydown "$held" && sleep 0.7  # past the typematic delay
        local t0 c0 t1 c1
        t0="$(date +%s.%N)"; c0="$(cpu_ticks "$pid")"
        sleep "$seconds"
        t1="$(date +%s.%N)"; c1="$(cpu_ticks "$pid")"
        [ -n "$held" ] && xdotool keyup "$held"
        local geometry hwm threads llvm
        geometry="$(xdotool getwindowgeometry "$wid" | awk '/Geometry/ {print $2}')"
        hwm="$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")"
        threads="$(awk '/Threads/ {print $2}' "/proc/$pid/status")"
        llvm=no
        grep -q libLLVM "/proc/$pid/maps" && llvm=yes
        kill "$pid"
        wait "$pid" 2>/dev/null || true
        pid=""
        awk -v n="$name" -v g="$geometry" -v c=$((c1 - c0)) -v hz="$clk_tck" -v a="$t0" -v b="$t1" \
            -v m="$hwm" -v t="$threads" -v l="$llvm" \
            'BEGIN { printf "%-34s %9s  cpu %6.2f%% of a core  VmHWM %6.1f MB  threads %2d  LLVM %s\n",
                     n, g, 100 * c / hz / (b - a), m / 1024, t, l }'
        sleep 0.3  # Xvfb turns away a client that comes right after one left
    done
}

echo "== tarnview on Xvfb $DISPLAY (${XVFB_SCREEN:-1920x1080x24}), ${seconds}s per scene," \
     "TARNVIEW_RENDERER=${TARNVIEW_RENDERER:-(unset)}"
scene "idle, browser" -
scene "idle, text view with a blink" - End Up Return
scene "idle, 320x200 overview" - End Up KP_Add Return
scene "idle, 640x480 overview" - End Up KP_Add KP_Add Return
scene "Down held, text view" - End Return -- Down
scene "Down held, text view, 1440x1080" 1440x1080 End Return -- Down

if [ "$bench" = 1 ]; then
    echo "== window benchmarks on the same server"
    "$build/tarn_sdl_bench"
fi
