#!/usr/bin/env bash
# The window host's figures: present cost per frame and mode with SDL's
# software renderer, start to the first browser frame, and host CPU while
# idle for 10 seconds in the browser and in each viewer, in a real X window
# on a virtual X server (Xvfb) in real time; the present cost also without
# any display (SDL's dummy driver).
#   tools/measure_sdl.sh [BUILD_DIR]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
bench="${1:-build}/tarn_sdl_bench"
[ -x "$bench" ] || { echo "no $bench: build it first (cmake --build ${1:-build} --target tarn_sdl_bench)" >&2; exit 1; }

exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ xvfb <&3
read -r number <&3
trap 'kill "$xvfb" 2>/dev/null || true' EXIT

echo "== X11 window on Xvfb :$number"
DISPLAY=":$number" "$bench" --benchmark_filter='PresentFrame|StartToBrowser|IdleCpu'
echo "== no display (dummy video driver)"
SDL_VIDEODRIVER=dummy "$bench" --benchmark_filter='PresentFrame|StartToBrowser'
