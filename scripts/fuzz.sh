#!/bin/sh
# Builds the libFuzzer targets in build-fuzz and runs each for FUZZ_SECONDS
# from its seed corpus in fuzz/corpus/<target>. New inputs go to a work copy
# in the build folder, never into the checked-in seeds. Fails when any target
# finds a crash, a sanitizer report or a broken property.
set -eu

SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD_FUZZ:-$SRC/build-fuzz}
SECONDS_EACH=${FUZZ_SECONDS:-60}
JOBS=${JOBS:-$(nproc)}

if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$SRC" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++ -DSKERVAN_FUZZ=ON
fi
cmake --build "$BUILD" -j "$JOBS" --target fuzz_all

# Qt's own code is not instrumented; a leak there at exit is not ours to fix
# and would hide real findings.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:halt_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

OUT="$BUILD/fuzz/run"
rm -rf "$OUT"
mkdir -p "$OUT"
targets=""
for exe in "$BUILD"/fuzz/fuzz_*; do
    [ -f "$exe" ] && [ -x "$exe" ] || continue
    t=$(basename "$exe" | sed 's/^fuzz_//')
    targets="$targets $t"
    mkdir -p "$OUT/$t.corpus"
    # All targets at once: each is one process, and the run stays one
    # FUZZ_SECONDS long however many targets there are.
    (
        rc=0
        "$exe" -max_total_time="$SECONDS_EACH" -print_final_stats=1 -timeout=10 \
            -artifact_prefix="$OUT/$t-" "$OUT/$t.corpus" "$SRC/fuzz/corpus/$t" \
            >"$OUT/$t.log" 2>&1 || rc=$?
        echo $rc >"$OUT/$t.rc"
    ) &
done
wait

status=0
printf '%-10s %10s %14s  %s\n' target exec/s total-execs result
for t in $targets; do
    rc=$(cat "$OUT/$t.rc")
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$OUT/$t.log")
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$OUT/$t.log")
    if [ "$rc" = 0 ]; then
        result=ok
    else
        result="FAILED (log: $OUT/$t.log)"
        status=1
    fi
    printf '%-10s %10s %14s  %s\n' "$t" "${speed:-?}" "${execs:-?}" "$result"
done
for t in $targets; do
    [ "$(cat "$OUT/$t.rc")" = 0 ] && continue
    # The CI machine is gone when its log is read: the finding goes out here.
    echo "--- $t:"
    grep -E 'property failed' "$OUT/$t.log" | head -n 5
    sed -n '/ERROR/,/SUMMARY/p' "$OUT/$t.log" | head -n 40
done
for f in "$OUT"/*-crash-* "$OUT"/*-timeout-* "$OUT"/*-oom-* "$OUT"/*-leak-*; do
    [ -e "$f" ] || continue
    echo "reproducer: $f (base64, first 4 KB)"
    head -c 4096 "$f" | base64
done
exit $status
