#!/usr/bin/env bash
# Runs a command against a virtual X server of its own, which goes when the command ends.
#   run-with-x-server.sh <command> [args...]
# The server picks a free display number itself (-displayfd). `xvfb-run -a` takes the first
# number without a lock file instead, which test programs started together all take: the
# later servers fail and try another number, and a test has lost its display meanwhile.
# The command's exit code is this script's.
set -euo pipefail

if [ $# -eq 0 ]; then
    echo "usage: $0 <command> [args...]" >&2
    exit 2
fi
for tool in Xvfb xauth mcookie setpriv; do
    if ! command -v "$tool" >/dev/null; then
        echo "$0: $tool is missing (Debian packages xvfb, xauth, util-linux)" >&2
        exit 1
    fi
done

# Seconds the server may take to come up on a busy machine.
start_timeout=30

work="$(mktemp -d -t quillomatic-x.XXXXXX)"
server_pid=""
command_pid=""

# show_server_log <what happened>
show_server_log() {
    echo "$0: $1; its log:" >&2
    cat "$work/server.log" >&2
}

stop_server() {
    # The cleanup goes on to the end, even with no one left to read what it says.
    set +e
    trap '' PIPE
    if [ -n "$server_pid" ]; then
        # A server that quit early on an error is news; one stopped by a signal ends with 0.
        if ! kill -0 "$server_pid" 2>/dev/null && ! wait "$server_pid"; then
            show_server_log "the X server quit before the command ended"
        fi
        # TERM lets it remove its socket; KILL should it miss the TERM, as a server in
        # the middle of its start can.
        kill "$server_pid" 2>/dev/null || true
        local waited
        for ((waited = 0; waited < 50; waited++)); do
            kill -0 "$server_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap stop_server EXIT

# On a signal the command gets a TERM (as a background job it ignores INT), and the
# server stops once the command has gone.
stop_command() { # <exit code>
    if [ -n "$command_pid" ]; then
        kill -s TERM "$command_pid" 2>/dev/null || true
        wait "$command_pid" 2>/dev/null || true
    fi
    exit "$1"
}
trap 'stop_command 129' HUP
trap 'stop_command 130' INT
trap 'stop_command 143' TERM

# A random cookie in an entry for any display (family ffff, no address, no number): the
# server reads it at its start, before it has chosen its display, and Xlib takes it for
# whichever display that is. 4d49...31 is MIT-MAGIC-COOKIE-1.
export XAUTHORITY="$work/auth"
touch "$XAUTHORITY"
printf 'ffff 0000  0000  0012 4d49542d4d414749432d434f4f4b49452d31 0010 %s\n' "$(mcookie)" |
    xauth -q -f "$XAUTHORITY" nmerge -

# The server writes its display number and a newline here once it takes connections.
: >"$work/display"
# The screen that xvfb-run gives, which the tests rely on. No reset between the command's
# clients. In a session of its own, so that a Ctrl-C or a hangup meant for the command
# reaches the server only through this script, and with a TERM should this script be
# killed outright.
setpriv --pdeathsig TERM setsid \
    Xvfb -displayfd 3 -auth "$XAUTHORITY" -nolisten tcp -noreset -screen 0 1280x1024x24 \
    3>"$work/display" </dev/null >"$work/server.log" 2>&1 &
server_pid=$!

display=""
SECONDS=0
until read -r display <"$work/display"; do
    if ! kill -0 "$server_pid" 2>/dev/null; then
        show_server_log "the X server failed to start"
        server_pid=""
        exit 1
    fi
    if ((SECONDS >= start_timeout)); then
        show_server_log "the X server did not come up within $start_timeout s"
        exit 1
    fi
    sleep 0.1
done
export DISPLAY=":$display"

# In the background, so that a signal reaches the trap at once; stdin stays the command's.
"$@" <&0 &
command_pid=$!
status=0
wait "$command_pid" || status=$?
command_pid=""
exit "$status"
