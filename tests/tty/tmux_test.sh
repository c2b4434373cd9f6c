#!/usr/bin/env bash
# Whole runs of tarnview-tty in tmux panes on a fixture directory: keys go in
# with send-keys, the screen comes back with capture-pane. Each run records
# the terminal's stty state before and after and the exit code, and every
# kind of end must leave the terminal as it found it.
#   tmux_test.sh TARNVIEW-TTY [TARNVIEW]
set -uo pipefail

TTY=$(realpath "$1")
WINDOW=${2:+$(realpath "$2")}
command -v tmux >/dev/null || { echo "tmux is needed (build.sh installs it)"; exit 1; }

work=$(mktemp -d /tmp/tarn-tty-XXXXXX)
sock="$work/tmux.sock"
T() { tmux -S "$sock" "$@"; }
cleanup() { T kill-server 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

# ---- fixture --------------------------------------------------------------------
mkdir "$work/art"
{
    for i in $(seq -w 1 60); do printf '\033[1;33mLine %s\033[0m of the lines file\r\n' "$i"; done
} > "$work/art/LINES.ANS"
printf 'short file\r\n' > "$work/art/GONE.ANS"
# Listing order: [-C-], ., .., GONE.ANS, LINES.ANS.
mkdir "$work/ice"
printf '\033[5;44mbright sky\033[0m\r\n' > "$work/ice/SKY.ANS"

# A session for the whole script: the server ends with its last session, and
# a new-session that comes while it is ending finds it gone.
T new-session -d -s keep "exec sleep 600"

failures=0
fail() {
    echo "FAIL [$1]: $2"
    echo "--- pane $1:"
    T capture-pane -p -t "$1" 2>/dev/null | grep -v '^ *$' | sed 's/^/| /'
    failures=$((failures + 1))
}

# run NAME COLS ROWS ENV... : the viewer in a new pane of that size, with the
# given environment changes (env arguments) and the stty state around it.
run() {
    local name=$1 cols=$2 rows=$3
    shift 3
    T new-session -d -s "$name" -x "$cols" -y "$rows" \
        "cd '$work/art'; stty -g > '$work/$name.before'; env $* '$TTY'; echo \$? > '$work/$name.code.tmp'; \
         stty -g > '$work/$name.after'; mv '$work/$name.code.tmp' '$work/$name.code'; exec sleep 600"
}

screen() { T capture-pane -p -t "$1"; }
screen_e() { T capture-pane -p -e -t "$1"; }

# wait_for NAME TEXT: up to 20 s for the text to show in the pane.
wait_for() {
    for _ in $(seq 200); do
        screen "$1" | grep -qF -- "$2" && return 0
        sleep 0.1
    done
    fail "$1" "no \"$2\" on the screen"
    return 1
}

# ended NAME CODE: the run ended with that exit code and the terminal's modes as before.
ended() {
    local name=$1 want=$2
    for _ in $(seq 200); do
        [ -f "$work/$name.code" ] && break
        sleep 0.1
    done
    if [ ! -f "$work/$name.code" ]; then
        fail "$name" "did not end"
        return 1
    fi
    local code
    code=$(cat "$work/$name.code")
    [ "$code" = "$want" ] || fail "$name" "exit code $code, expected $want"
    cmp -s "$work/$name.before" "$work/$name.after" ||
        fail "$name" "stty state changed: $(cat "$work/$name.before") -> $(cat "$work/$name.after")"
}

# The viewer's process: the child of the pane's shell.
viewer_pid() {
    local shell
    shell=$(T display -p -t "$1" '#{pane_pid}')
    pgrep -P "$shell" | head -1
}

row() { screen "$1" | sed -n "${2}p"; }

keys() {
    local name=$1
    shift
    for k in "$@"; do
        T send-keys -t "$name" "$k"
        sleep 0.08
    done
}

# ---- browse, view, End, back, sign-off (24-bit colour) ----------------------------
run view 80 25 COLORTERM=truecolor
# The status line comes first, then the listing from the top: its last entry
# on the screen means the whole browser is.
if wait_for view "LINES.ANS"; then
    row view 1 | grep -q 'ART' || fail view "no directory line on row 1"
    row view 11 | grep -qF '[-C-]' || fail view "no drive entry on row 11"
    row view 15 | grep -qF 'LINES.ANS' || fail view "no LINES.ANS on row 15"
    keys view Down Down Down Down Enter
    if wait_for view "Line 01"; then
        keys view End
        wait_for view "Line 60"
        row view 25 | grep -qF 'Line 60 of the lines file' || fail view "row 25 is not the last line after End"
        row view 1 | grep -qF 'Line 36' || fail view "row 1 is not line 36 after End"
        screen_e view | grep -qF '38;2;255;255;85' || fail view "the yellow of the lines is not in 24-bit colour"
        # A typed key is seen by one frame of the viewer: one line. A machine
        # too loaded to keep the display's pace may let two frames see it.
        keys view Up
        wait_for view "Line 35"
        row view 1 | grep -qE 'Line 3[45]' || fail view "Up did not scroll by one line"
        keys view Escape
        wait_for view "Video Mode : Text"
        keys view Escape
        ended view 0
        screen view | grep -qF 'Tarnwick ANSI Viewer v. 1.1' || fail view "no sign-off left in the pane"
        screen view | grep -qF 'Line 60' && fail view "the view's screen was left in the pane"
    fi
fi
T kill-session -t view

# ---- a small pane: the request, then a resize, then Ctrl+C in the browser -------
run small 60 20 COLORTERM=truecolor
if wait_for small "Enlarge the terminal to at least 80x25 (it is 60x20)"; then
    [ "$(screen small | grep -c '[^ ]')" = 1 ] || fail small "more than one line on the screen"
    T resize-window -t small -x 80 -y 25
    if wait_for small "Video Mode : Text"; then
        keys small C-c
        ended small 255
        screen small | grep -qF '^C' || fail small "no ^C after Ctrl+C in the browser"
    fi
fi
T kill-session -t small

# ---- 16 colours, a larger pane, and SIGTERM ------------------------------------
run sixteen 100 40 -u COLORTERM
if wait_for sixteen "LINES.ANS"; then
    # Centred: the drive entry's row and column move with the pane.
    row sixteen 18 | grep -q '^ \{16\}║  \[-C-\]' || fail sixteen "the screen is not centred"
    screen_e sixteen | grep -qF '38;2;' && fail sixteen "24-bit colour sent without the terminal's support"
    screen_e sixteen | grep -qE $'\e\\[(3|9)[0-7](;|m)' || fail sixteen "no ANSI colours"
    kill -TERM "$(viewer_pid sixteen)"
    ended sixteen 255
    # The final screen down to the cursor, which the listing left on row 22.
    screen sixteen | grep -qF 'LINES.ANS' || fail sixteen "the final screen is not printed after SIGTERM"
fi
T kill-session -t sixteen

# ---- SIGHUP and a crash signal --------------------------------------------------
for end in HUP:255 SEGV:139; do
    sig=${end%:*}
    name=sig$sig
    run "$name" 80 25
    if wait_for "$name" "Video Mode : Text"; then
        kill -"$sig" "$(viewer_pid "$name")"
        ended "$name" "${end#*:}"
    fi
    T kill-session -t "$name"
done

# ---- a run-time error: the file goes before it is opened -------------------------
run error 80 25
if wait_for error "GONE.ANS"; then
    rm "$work/art/GONE.ANS"
    keys error Down Down Down Enter
    ended error 2
    screen error | grep -qF 'Runtime error 2 at' || fail error "no run-time error report left in the pane"
fi
T kill-session -t error

# ---- Ctrl+C in the viewer: once does nothing there, twice within a second ends --
run twice 80 25
if wait_for twice "LINES.ANS"; then
    keys twice Down Down Down Enter
    if wait_for twice "Line 01"; then
        keys twice C-c
        sleep 1.3
        [ -f "$work/twice.code" ] && fail twice "one Ctrl+C ended the view"
        keys twice Down
        for _ in $(seq 200); do row twice 1 | grep -qF 'Line 01' || break; sleep 0.1; done
        row twice 1 | grep -qE 'Line 0[23]' || fail twice "Down after one Ctrl+C did not scroll by one line"
        T send-keys -t twice C-c
        T send-keys -t twice C-c
        ended twice 255
    fi
fi
T kill-session -t twice

# ---- the window viewer without a display hands over to the terminal ------------
if [ -n "$WINDOW" ]; then
    T new-session -d -s window -x 80 -y 25 \
        "cd '$work/art'; stty -g > '$work/window.before'; env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER '$WINDOW'; \
         echo \$? > '$work/window.code.tmp'; stty -g > '$work/window.after'; mv '$work/window.code.tmp' '$work/window.code'; \
         exec sleep 600"
    if wait_for window "Video Mode : Text"; then
        keys window Escape
        ended window 0
        screen window | grep -qF 'showing the viewer in this terminal' || fail window "no line about the hand-over"
        screen window | grep -qF 'Tarnwick ANSI Viewer v. 1.1' || fail window "no sign-off after the hand-over"
    fi
    T kill-session -t window
fi

# ---- a file on the command line, iCE colours, and the host's Alt+I --------------
T new-session -d -s ice -x 80 -y 25 \
    "cd '$work/art'; COLORTERM=truecolor '$TTY' --ice ../ice/SKY.ANS; echo \$? > '$work/ice.code'; exec sleep 600"
# The browser opens in the file's directory.
if wait_for ice "SKY.ANS"; then
    row ice 1 | grep -qF 'ICE' || fail ice "the browser is not in the file's directory"
    keys ice Down Down Down Enter
    if wait_for ice "bright sky"; then
        # Bright blue behind the text, steady; Alt+I gives blink back (dark
        # blue) and never reaches the viewer, which stays in the view.
        screen_e ice | grep -qF '48;2;85;85;255m' || fail ice "no bright background with --ice"
        keys ice M-i
        sleep 0.5
        screen_e ice | grep -qF '48;2;0;0;170m' || fail ice "Alt+I did not turn blink back on"
        screen ice | grep -qF 'Video Mode' && fail ice "Alt+I was taken as Esc"
        keys ice M-i
        sleep 0.5
        screen_e ice | grep -qF '48;2;85;85;255m' || fail ice "a second Alt+I did not bring iCE colours back"
        keys ice Escape
        wait_for ice "Video Mode : Text"
        keys ice Escape
        for _ in $(seq 100); do [ -f "$work/ice.code" ] && break; sleep 0.1; done
        [ "$(cat "$work/ice.code" 2>/dev/null)" = 0 ] || fail ice "did not end with 0"
    fi
fi
T kill-session -t ice

if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all terminal runs passed"
