#!/usr/bin/env bash
# The outside check: qtractor's headless CLAP scanner, which offers the plug-in no host
# extension and never activates it, lists the module with 2:2 channels, 14 parameters
# and a GUI.
#   scan-with-qtractor.sh <Quillomatic.clap>
set -euo pipefail
module="$1"
scanner=/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan

# One request per line; the scanner gives each one 3 s before it reads the next.
line="$( (echo "CLAP:$module"; sleep 4) | timeout 60 "$scanner" | grep '^CLAP|' || true)"
echo "$line"

IFS='|' read -r kind name channels notes params flags path index id <<<"$line"
failed=0
check() { # <what> <got> <expected>
    if [ "$2" != "$3" ]; then
        echo "$1: got '$2', expected '$3'" >&2
        failed=1
    fi
}
check "kind" "$kind" CLAP
check "name" "$name" Quillomatic
check "audio channels in:out" "$channels" 2:2
check "note ports in:out" "$notes" 0:0
check "parameters in:out" "$params" 14:0
check "a GUI" "$([[ ",$flags," == *,GUI,* ]] && echo yes || echo no)" yes
check "path" "$path" "$module"
check "index" "$index" 0
exit "$failed"
