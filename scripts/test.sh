#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test. Exits non-zero on any failure.
#   bash scripts/test.sh              the build in build/ and its tests
#   bash scripts/test.sh --sanitize   besides: the suite built again with AddressSanitizer and
#                                     UndefinedBehaviorSanitizer (clang) in build-asan/ and run there,
#                                     and a short run of every fuzz target over its kept corpus (CI)
set -euo pipefail
cd "$(dirname "$0")/.."
SANITIZE=0
for arg in "$@"; do
  case "$arg" in
  --sanitize) SANITIZE=1 ;;
  *) echo "unknown argument: $arg" >&2; exit 2 ;;
  esac
done
bash scripts/install-deps.sh
# The code is formatted with the project's .clang-format.
if git rev-parse --git-dir >/dev/null 2>&1; then
  git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
else
  # A copy of the sources without git (an unpacked archive): every source of the project's folders.
  find common client updater tools tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 clang-format --dry-run --Werror
fi
BUILD_DIR="${BUILD_DIR:-build}"
# The build folder compiles through ccache where it is installed (set up by CMakeLists.txt, the same
# for every script).
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
export QT_QPA_PLATFORM=offscreen
# The store tests start their own PostgreSQL server (the packages above install its programs): here a
# server that cannot be started fails them instead of letting them skip.
export TANDREL_REQUIRE_POSTGRES=1
ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 300 -j "$(nproc)"
[ "$SANITIZE" = 1 ] || exit 0

# The same suite with the sanitizers: any report ends the test program and fails the run. The
# fuzz targets are built in the same folder (clang, libraries instrumented alike).
SAN_DIR="${SAN_DIR:-build-asan}"
CC=clang CXX=clang++ cmake -S . -B "$SAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTANDREL_FUZZ=ON -DTANDREL_BENCH=OFF
cmake --build "$SAN_DIR" --parallel "$(nproc)"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir "$SAN_DIR" --output-on-failure --timeout 600 -j "$(nproc)"
bash fuzz/smoke.sh "$SAN_DIR"
