#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (libraries instrumented too) and runs each for a given
# time from its kept corpus, then prints one line per target: runs, coverage (edges and features)
# and findings. CI runs the same targets for a few seconds each (fuzz/smoke.sh).
#   bash fuzz/run.sh [seconds per target, default 60] [target ...]
# Not part of the test command. Installs clang from the Debian packages only when it is missing.
# Crash inputs go to <build>/findings/<target>/, the growing corpora to <build>/corpus/<target>/.
# FUZZ_BUILD names the build folder (default build-fuzz); the sanitized build of the test command
# (build-asan/) holds the same targets, so FUZZ_BUILD=build-asan runs them without a third build.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_splitreply fuzz_inifile fuzz_gbktext fuzz_versionnote fuzz_unpack fuzz_updatelist
    fuzz_soapanswer fuzz_replies fuzz_progress fuzz_versionfile fuzz_numberlist fuzz_sheetpipe
    fuzz_importcsv fuzz_importxlsx fuzz_importxls)
fi

if ! command -v clang++ >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get install -y --no-install-recommends clang
fi

build="${FUZZ_BUILD:-build-fuzz}"
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTANDREL_FUZZ=ON -DTANDREL_TESTS=OFF -DTANDREL_BENCH=OFF
fi
cmake --build "$build" -j2 --target "${targets[@]}"

# Each target starts from its kept corpus (fuzz/corpus/<target>/): inputs of the right shape.
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t"
  if [ -d "fuzz/corpus/$t" ]; then cp -n fuzz/corpus/"$t"/* "$build/corpus/$t/" 2>/dev/null || true; fi
done
if [ -x build/updater/update ]; then cp build/updater/update "$build/corpus/fuzz_versionnote/update" 2>/dev/null || true; fi

printf '%-18s %12s %8s %8s %s\n' target runs cov ft findings
for t in "${targets[@]}"; do
  mkdir -p "$build/findings/$t" "$build/corpus/$t"
  log="$build/findings/$t.log"
  set +e
  "$build/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/findings/$t/" "$build/corpus/$t" > "$log" 2>&1
  set -e
  runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -Eo '[0-9]+$' | tail -1)
  cov=$(grep -Eo 'cov: [0-9]+' "$log" | tail -1 | grep -Eo '[0-9]+')
  ft=$(grep -Eo 'ft: [0-9]+' "$log" | tail -1 | grep -Eo '[0-9]+')
  findings=$(find "$build/findings/$t" -type f | wc -l)
  printf '%-18s %12s %8s %8s %s\n' "$t" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$findings"
done
