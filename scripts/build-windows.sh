#!/usr/bin/env bash
# Cross-builds the Release Windows x64 Quillomatic.vst3 and Quillomatic.clap with
# MinGW-w64, together with the loaders that test them under Wine, installing the Debian
# packages and building the MinGW libraries they need, and prints where the modules are.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing "${mingw_packages[@]}"
"$repo_root/scripts/build-mingw-deps.sh" >/dev/null

build_dir="$repo_root/build/windows"
configure_and_build "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$repo_root/cmake/MinGW-w64-x86_64.cmake" \
    -DQUILLOMATIC_MINGW_PREFIX="$mingw_prefix" -DCMAKE_BUILD_TYPE=Release -DQUILLOMATIC_BUILD_TESTS=ON >&2

artefacts="$build_dir/plugin/Quillomatic_artefacts/Release"
bundle="$artefacts/VST3/Quillomatic.vst3"
vst3="$bundle/Contents/x86_64-win/Quillomatic.vst3"
clap="$artefacts/CLAP/Quillomatic.clap"

objdump=x86_64-w64-mingw32-objdump
for module in "$vst3" "$clap"; do
    [ -f "$module" ] || { echo "The module was not built: $module" >&2; exit 1; }
    # Nothing but Windows' own DLLs: no MinGW run-time DLL may be imported.
    if "$objdump" -p "$module" | grep -iE "DLL Name: (libgcc|libstdc|libwinpthread|libpng|libjpeg|libfftw|zlib)" >&2; then
        echo "$module imports a MinGW library DLL" >&2
        exit 1
    fi
    # The stack is only 16-byte aligned on Windows under MinGW: no aligned 256-bit move
    # may remain (the toolchain file makes the assembler write unaligned ones).
    if "$objdump" -d --no-show-raw-insn "$module" | grep -qE "(vmovap[sd]|vmovdqa|vmovnt[a-z]*) .*ymm"; then
        echo "$module contains aligned 256-bit moves" >&2
        exit 1
    fi
    # Stripped: no symbol table.
    if [ "$("$objdump" -t "$module" | grep -c '^\[')" -ne 0 ]; then
        echo "$module still has its symbols" >&2
        exit 1
    fi
done
# The CLAP module exports its entry and nothing else.
exports="$("$objdump" -p "$clap" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -oE '[A-Za-z_][A-Za-z0-9_]*$' | grep -v Table || true)"
[ "$exports" = "clap_entry" ] || { echo "$clap exports: ${exports:-nothing}; expected clap_entry alone" >&2; exit 1; }

echo "$bundle"
echo "$clap"
