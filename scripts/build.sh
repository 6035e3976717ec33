#!/usr/bin/env bash
# Builds the Release Quillomatic.vst3 module, installing the Debian packages the
# build needs, and prints where the module is.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing "${build_packages[@]}"

build_dir="$repo_root/build/release"
configure_and_build "$build_dir" -DCMAKE_BUILD_TYPE=Release -DQUILLOMATIC_BUILD_TESTS=OFF

module="$build_dir/plugin/Quillomatic_artefacts/Release/VST3/Quillomatic.vst3"
[ -d "$module" ] || { echo "The module was not built: $module" >&2; exit 1; }
echo "$module"
