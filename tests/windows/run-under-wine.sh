#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly, in the prefix that WINEPREFIX names (the tests
# keep it under build/).
#   run-under-wine.sh --init                         creates that prefix afresh
#   run-under-wine.sh [--display] <program> <args>...
# Without --display the program runs without a display. With it, it keeps DISPLAY (an X server
# of the caller's own), and the script returns only once the prefix's wineserver has ended:
# Wine's desktop process stays on the display of the program that started it, which must not
# outlive that display nor meet another one in the same prefix.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the prefix}"
export WINEDEBUG=-all
# Wine would offer to download Mono and Gecko; the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WAYLAND_DISPLAY

wine="$(command -v wine64 || echo /usr/lib/wine/wine64)"
wineserver="$(command -v wineserver || echo /usr/lib/wine/wineserver)"

if [ "${1:-}" = "--init" ]; then
    unset DISPLAY
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    # Its complaint about the missing 32-bit half is expected: the tests are 64-bit.
    "$wine" wineboot --init >/dev/null 2>&1
    "$wineserver" -w
    exit 0
fi

if [ "${1:-}" = "--display" ]; then
    shift
    : "${DISPLAY:?--display needs DISPLAY}"
    status=0
    "$wine" "$@" || status=$?
    "$wineserver" -w
    exit "$status"
fi

unset DISPLAY
exec "$wine" "$@"
