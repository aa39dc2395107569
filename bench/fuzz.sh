#!/bin/sh
# Builds the libFuzzer targets with clang (in build-fuzz/) and runs each for
# SECONDS seconds (default 600) on its seed corpus, one after the other, then
# prints a table: target, seconds it really ran (a finding stops a target
# early), executions, findings. Crashes land in build-fuzz/findings/<target>/.
# An input running longer than FUZZ_TIMEOUT seconds (default 30: the
# sanitizers slow large pictures tenfold) counts as a hang. Not part of the
# tests.
#   bench/fuzz.sh [SECONDS] [TARGET...]
set -eu
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-600}
[ $# -gt 0 ] && shift
BUILD=build-fuzz
if [ ! -f "$BUILD/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DGLW_FUZZ=ON >/dev/null
fi
cmake --build "$BUILD" -j"${JOBS:-2}" >/dev/null
targets="$*"
if [ -z "$targets" ]; then
    targets=$(cd "$BUILD/bin" && ls fuzz_* | sed 's/^fuzz_//')
fi
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
# Undefined behaviour stops the run and is kept as a crash, like a memory error.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan.supp:print_suppressions=0"
printf '%-16s %8s %12s %9s\n' target seconds executions findings
for t in $targets; do
    work="$BUILD/findings/$t"
    mkdir -p "$work/corpus"
    cp -n fuzz/corpus/"$t"/* "$work/corpus/" 2>/dev/null || true
    log="$work/log.txt"
    start=$(date +%s)
    "$BUILD/bin/fuzz_$t" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -timeout="${FUZZ_TIMEOUT:-30}" \
        -artifact_prefix="$work/" -print_final_stats=1 "$work/corpus" >"$log" 2>&1 || true
    execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    found=$(ls "$work" | grep -c -E '^(crash|leak|timeout|oom|slow-unit)-' || true)
    printf '%-16s %8s %12s %9s\n' "$t" "$(($(date +%s) - start))" "$execs" "$found"
done
