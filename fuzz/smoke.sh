#!/usr/bin/env bash
# A short run of every libFuzzer target of a build folder over its kept corpus (fuzz/corpus/<target>/),
# as CI does it: a few seconds each, failing on any crash, hang, sanitizer report or broken property.
# The kept corpus is only read; what a run adds goes to a scratch folder that is removed after.
# The seed is fixed (FUZZ_SEED to change it), so that a run over the same code and corpus takes the
# same first mutations: CI finds what the corpus leads to, the searching belongs to fuzz/run.sh.
#   bash fuzz/smoke.sh <build folder> [seconds per target, default 4]
set -euo pipefail
cd "$(dirname "$0")/.."
build="$1"
seconds="${2:-4}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failed=()
printf '%-18s %10s %6s %s\n' target runs cov result
for exe in "$build"/fuzz/fuzz_*; do
  [ -f "$exe" ] && [ -x "$exe" ] || continue
  t="$(basename "$exe")"
  mkdir -p "$scratch/$t/new" "$scratch/$t/findings"
  kept="fuzz/corpus/$t"
  [ -d "$kept" ] || kept=""
  log="$scratch/$t.log"
  set +e
  "$exe" -seed="${FUZZ_SEED:-1}" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$scratch/$t/findings/" "$scratch/$t/new" $kept >"$log" 2>&1
  rc=$?
  set -e
  runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -Eo '[0-9]+$' | tail -1 || true)
  cov=$(grep -Eo 'cov: [0-9]+' "$log" | tail -1 | grep -Eo '[0-9]+' || true)
  if [ "$rc" -ne 0 ] || [ -n "$(ls -A "$scratch/$t/findings")" ]; then
    printf '%-18s %10s %6s %s\n' "$t" "${runs:-?}" "${cov:-?}" FAILED
    tail -n 40 "$log" >&2
    for f in "$scratch/$t/findings"/*; do
      [ -f "$f" ] && { echo "input ($f), base64:" >&2; base64 -w 0 "$f" | head -c 4096 >&2; echo >&2; }
    done
    failed+=("$t")
  else
    printf '%-18s %10s %6s %s\n' "$t" "${runs:-?}" "${cov:-?}" ok
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz smoke run failed: ${failed[*]}" >&2
  exit 1
fi
