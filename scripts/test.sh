#!/usr/bin/env bash
# Builds and runs every test: the Windows module's cross build, the Release
# build (which also tests the Windows module under Wine), then the same tests
# built with AddressSanitizer+UBSan and with ThreadSanitizer, and a bounded run
# of the state fuzzer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing "${build_packages[@]}" "${test_packages[@]}" "${mingw_packages[@]}" "${windows_test_packages[@]}"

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

echo "=== windows ==="
windows_started=$SECONDS
"$repo_root/scripts/build-windows.sh"
echo "The Windows module and its loader were built in $((SECONDS - windows_started)) s"

run_suite release -DCMAKE_BUILD_TYPE=Release -DQUILLOMATIC_SANITIZER= \
    -DQUILLOMATIC_WINDOWS_BUILD_DIR="$repo_root/build/windows"
run_suite asan -DCMAKE_BUILD_TYPE=Debug -DQUILLOMATIC_SANITIZER=address
run_suite tsan -DCMAKE_BUILD_TYPE=Debug -DQUILLOMATIC_SANITIZER=thread

# The state fuzzer: a clang build of the fuzz target alone, run for a bounded
# time from the committed saved-state fixture.
run_fuzz() {
    echo "=== fuzz ==="
    if ! command -v clang++ >/dev/null; then
        echo "clang is not installed: the fuzz step is skipped"
        return 0
    fi
    local dir="$repo_root/build/fuzz"
    cmake -S "$repo_root" -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLOMATIC_SANITIZER= -DQUILLOMATIC_FUZZ=ON -DQUILLOMATIC_BUILD_TESTS=ON
    cmake --build "$dir" --parallel "$jobs" --target state_fuzz

    local corpus="$dir/corpus/state"
    mkdir -p "$corpus"
    cp "$repo_root/tests/fixtures/state-1.0.0.bin" "$corpus/"
    "$dir/tests/state_fuzz" -max_total_time=60 -max_len=8192 -timeout=10 -print_final_stats=1 \
        -dict="$repo_root/tests/fuzz/state.dict" -artifact_prefix="$dir/" "$corpus"
}
run_fuzz

echo "All tests passed."
