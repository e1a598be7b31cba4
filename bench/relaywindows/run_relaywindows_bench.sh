#!/usr/bin/env bash
# Runs the windows benchmark against a PostgreSQL server of its own, started in a temporary folder
# on a Unix socket and stopped after; the windows are drawn offscreen.
#   run_relaywindows_bench.sh BENCH_EXECUTABLE [--rounds N]
set -euo pipefail
bench=$1
shift
state=$(mktemp -u /tmp/tandrel-bench-pg.XXXXXX)
here="$(dirname "$0")/../.."
trap 'bash "$here/tests/support/pgserver.sh" stop "$state"' EXIT
bash "$here/tests/support/pgserver.sh" start "$state"
TANDREL_PG_STATE="$state" QT_QPA_PLATFORM=offscreen "$bench" "$@"
