#!/usr/bin/env bash
# Builds the Release modules Quillomatic.vst3 and Quillomatic.clap, installing the
# Debian packages the build needs, and prints where they are.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing "${build_packages[@]}"

build_dir="$repo_root/build/release"
configure_and_build "$build_dir" -DCMAKE_BUILD_TYPE=Release -DQUILLOMATIC_BUILD_TESTS=OFF

artefacts="$build_dir/plugin/Quillomatic_artefacts/Release"
for module in "$artefacts/VST3/Quillomatic.vst3" "$artefacts/CLAP/Quillomatic.clap"; do
    [ -e "$module" ] || { echo "The module was not built: $module" >&2; exit 1; }
    echo "$module"
done
