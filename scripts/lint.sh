#!/bin/sh
# clang-tidy (rules in .clang-tidy) and cppcheck over our own sources:
# src/, tests/, bench/, fuzz/ -- never the moc/uic output in build folders.
# Any finding makes the exit status non-zero.
set -u

SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-build}
case "$BUILD" in /*) ;; *) BUILD="$SRC/$BUILD" ;; esac
FUZZ_BUILD=${BUILD_FUZZ:-$SRC/build-fuzz}
JOBS=${JOBS:-$(nproc)}
cd "$SRC"

# The main build knows src/, tests/ and bench/; the fuzz targets only exist
# in the clang build, so take their flags from there. Both must be built so
# the generated moc files the tests include are present.
cmake --build "$BUILD" -j "$JOBS" >/dev/null || { echo "lint: build in $BUILD failed" >&2; exit 2; }
if [ ! -f "$FUZZ_BUILD/build.ninja" ]; then
    cmake -S "$SRC" -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++ -DSKERVAN_FUZZ=ON >/dev/null || exit 2
fi

status=0
headers="^$SRC/(src|tests|bench|fuzz)/"

echo "== clang-tidy"
main_files=$(git ls-files --cached --others --exclude-standard 'src/*.cpp' 'tests/*.cpp' 'bench/*.cpp')
fuzz_files=$(git ls-files --cached --others --exclude-standard 'fuzz/*.cpp')
tidy() { # db files...
    db=$1
    shift
    [ $# -gt 0 ] || return 0
    printf '%s\n' "$@" | xargs -P "$JOBS" -n 1 clang-tidy -p "$db" --quiet --header-filter="$headers" 2>/dev/null \
        | grep -E '(warning|error):' | sort -u
}
out=$( { tidy "$BUILD" $main_files; tidy "$FUZZ_BUILD" $fuzz_files; } )
if [ -n "$out" ]; then
    printf '%s\n' "$out"
    status=1
fi

echo "== cppcheck"
# Qt headers are not parsed (--library=qt knows its macros); a missing
# system header is therefore no finding. Suppressions: .cppcheck-suppressions.
cppcheck --quiet --std=c++20 --language=c++ --library=qt --enable=warning,style,performance,portability \
    --inline-suppr --suppressions-list="$SRC/.cppcheck-suppressions" --error-exitcode=1 \
    --include="$SRC/scripts/cppcheck-qt-types.h" \
    -j "$JOBS" -I src -D QT_VERSION=0x060400 -DSKERVAN_TEST_DATA='"data"' \
    --template='{file}:{line}: {severity} [{id}] {message}' \
    src tests bench fuzz || status=1

[ $status = 0 ] && echo "lint: clean"
exit $status
