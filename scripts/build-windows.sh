#!/usr/bin/env bash
# Cross-builds the Release Windows x64 Quillomatic.vst3 with MinGW-w64, together
# with the loader that tests it under Wine, installing the Debian packages and
# building the MinGW libraries it needs, and prints where the module is.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing "${mingw_packages[@]}"
"$repo_root/scripts/build-mingw-deps.sh" >/dev/null

build_dir="$repo_root/build/windows"
configure_and_build "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$repo_root/cmake/MinGW-w64-x86_64.cmake" \
    -DQUILLOMATIC_MINGW_PREFIX="$mingw_prefix" -DCMAKE_BUILD_TYPE=Release -DQUILLOMATIC_BUILD_TESTS=ON >&2

bundle="$build_dir/plugin/Quillomatic_artefacts/Release/VST3/Quillomatic.vst3"
module="$bundle/Contents/x86_64-win/Quillomatic.vst3"
[ -f "$module" ] || { echo "The module was not built: $module" >&2; exit 1; }

objdump=x86_64-w64-mingw32-objdump
# Nothing but Windows' own DLLs: no MinGW run-time DLL may be imported.
if "$objdump" -p "$module" | grep -iE "DLL Name: (libgcc|libstdc|libwinpthread|libpng|libjpeg|libfftw|zlib)" >&2; then
    echo "The module imports a MinGW library DLL" >&2
    exit 1
fi
# The stack is only 16-byte aligned on Windows under MinGW: no aligned 256-bit move
# may remain (the toolchain file makes the assembler write unaligned ones).
if "$objdump" -d --no-show-raw-insn "$module" | grep -qE "(vmovap[sd]|vmovdqa|vmovnt[a-z]*) .*ymm"; then
    echo "The module contains aligned 256-bit moves" >&2
    exit 1
fi

echo "$bundle"
