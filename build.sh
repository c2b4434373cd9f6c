#!/usr/bin/env bash
# ./build.sh run   installs what is missing, builds the three programs
#                  (tarnview, tarnview-tty, tarnview-run), opens the viewer on samples/
# ./build.sh test  installs what is missing, builds twice (plain and with
#                  address and undefined-behaviour sanitizers) with warnings
#                  as errors, runs all tests
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
          libgtest-dev libgmock-dev libbenchmark-dev libpng-dev libsdl2-dev
          libarchive-dev libdeflate-dev libgif-dev zlib1g-dev libfreetype-dev fonts-pc
          xvfb xauth x11-apps xdotool tmux zip strace)

install_missing() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

configure() {
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

case "${1:-}" in
run)
    install_missing
    configure build
    cmake --build build -j"$(nproc)" --target tarnview tarnview-tty tarnview-run
    cd samples
    exec ../build/tarnview
    ;;
test)
    install_missing
    configure build -DTARN_WERROR=ON
    cmake --build build -j"$(nproc)"
    ctest --test-dir build -j"$(nproc)" --output-on-failure
    configure build-asan -DTARN_SANITIZE=ON -DTARN_WERROR=ON
    cmake --build build-asan -j"$(nproc)"
    ctest --test-dir build-asan -j"$(nproc)" --output-on-failure
    ;;
*)
    echo "usage: ./build.sh run | test" >&2
    exit 2
    ;;
esac
