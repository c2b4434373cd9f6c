#!/usr/bin/env bash
# ./build.sh run   installs what is missing, builds the four programs
#                  (tarnview, tarnview-tty, tarnview-run, tarnview-png), opens the viewer on samples/
# ./build.sh test  installs what is missing, builds twice (plain and with
#                  address and undefined-behaviour sanitizers) with warnings
#                  as errors, runs all tests
# ./build.sh web   installs what is missing, builds the web page into build-web/page
# ./build.sh web-test  builds the page and runs it in headless Chromium
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
          libgtest-dev libgmock-dev libbenchmark-dev libpng-dev libsdl2-dev
          libarchive-dev libisal-dev libgif-dev zlib1g-dev libfreetype-dev fonts-pc
          xvfb xauth x11-apps xdotool tmux zip strace)
WEB_PACKAGES=(emscripten chromium python3)

install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

# The generators run natively; emcc finds its node modules in Debian's place
# whatever node is first on the PATH.
build_web() {
    install_missing "${PACKAGES[@]}" "${WEB_PACKAGES[@]}"
    configure build-web/tools -DTARN_TOOLS_ONLY=ON "$@"
    cmake --build build-web/tools -j"$(nproc)"
    export NODE_PATH=/usr/share/nodejs
    emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DTARN_NATIVE_TOOLS="$PWD/build-web/tools" "$@" >/dev/null
    cmake --build build-web -j"$(nproc)"
}

configure() {
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

case "${1:-}" in
run)
    install_missing "${PACKAGES[@]}"
    configure build
    cmake --build build -j"$(nproc)" --target tarnview tarnview-tty tarnview-run tarnview-png
    cd samples
    exec ../build/tarnview
    ;;
test)
    install_missing "${PACKAGES[@]}"
    configure build -DTARN_WERROR=ON
    cmake --build build -j"$(nproc)"
    ctest --test-dir build -j"$(nproc)" --output-on-failure
    configure build-asan -DTARN_SANITIZE=ON -DTARN_WERROR=ON
    cmake --build build-asan -j"$(nproc)"
    ctest --test-dir build-asan -j"$(nproc)" --output-on-failure
    ;;
web)
    build_web
    echo "The page is in $PWD/build-web/page: serve it, for example with"
    echo "  python3 -m http.server -d build-web/page 8000 --bind 127.0.0.1"
    ;;
web-test)
    build_web -DTARN_WERROR=ON
    configure build
    cmake --build build -j"$(nproc)" --target tarnview-run
    python3 tests/web/page_test.py build-web/page build/tarnview-run samples build-web/artifacts
    ;;
*)
    echo "usage: ./build.sh run | test | web | web-test" >&2
    exit 2
    ;;
esac
