#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly and without a display, in the prefix
# that WINEPREFIX names (the tests keep it under build/).
#   run-under-wine.sh --init          creates that prefix afresh
#   run-under-wine.sh <program> <args>...
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the prefix}"
export WINEDEBUG=-all
# Wine would offer to download Mono and Gecko; the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

wine="$(command -v wine64 || echo /usr/lib/wine/wine64)"
wineserver="$(command -v wineserver || echo /usr/lib/wine/wineserver)"

if [ "${1:-}" = "--init" ]; then
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    # Its complaint about the missing 32-bit half is expected: the tests are 64-bit.
    "$wine" wineboot --init >/dev/null 2>&1
    "$wineserver" -w
    exit 0
fi

exec "$wine" "$@"
