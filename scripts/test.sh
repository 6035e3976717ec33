#!/usr/bin/env bash
# Builds and runs every test: the Release build, then the same tests built with
# AddressSanitizer+UBSan and with ThreadSanitizer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing "${build_packages[@]}" "${test_packages[@]}"

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS="detect_leaks=1:strict_init_order=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

run_suite() {
    local name="$1"
    shift
    echo "=== $name ==="
    local dir="$repo_root/build/$name"
    configure_and_build "$dir" -DQUILLOMATIC_BUILD_TESTS=ON "$@"
    ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" --timeout 900
}

run_suite release -DCMAKE_BUILD_TYPE=Release -DQUILLOMATIC_SANITIZER=
run_suite asan -DCMAKE_BUILD_TYPE=Debug -DQUILLOMATIC_SANITIZER=address
run_suite tsan -DCMAKE_BUILD_TYPE=Debug -DQUILLOMATIC_SANITIZER=thread

echo "All tests passed."
