#!/usr/bin/env bash
# Runs the team benchmark against a PostgreSQL server of its own (durable: every commit synced),
# started in a temporary folder on a Unix socket and stopped after.
#   run_team_bench.sh BENCH_EXECUTABLE [--seconds N] [--operators N]
set -euo pipefail
bench=$1
shift
state=$(mktemp -u /tmp/tandrel-team-pg.XXXXXX)
here="$(dirname "$0")/../.."
trap 'bash "$here/tests/support/pgserver.sh" stop "$state"' EXIT
bash "$here/tests/support/pgserver.sh" start "$state" durable
TANDREL_PG_STATE="$state" "$bench" "$@"
