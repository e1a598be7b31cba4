#!/usr/bin/env bash
# A scratch PostgreSQL server for the store tests, in a temporary folder and reachable only through
# a Unix socket in that folder (it listens on no network address). Run as root (as CI does), the
# server runs as the user nobody, since the server refuses to run as root.
#   pgserver.sh start STATE   starts it; STATE (a file) then names its folder, or holds "none" when
#                             no server programs are installed (the tests say so and skip)
#   pgserver.sh start STATE durable   the same with every commit synced, as a server in use runs
#                             (the benchmarks)
#   pgserver.sh stop STATE    stops it and removes its folder
set -euo pipefail
action=${1:?start or stop}
state=${2:?state file}

as_server_user() {
  if [ "$(id -u)" = 0 ]; then
    setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups -- "$@"
  else
    "$@"
  fi
}

stop() {
  [ -f "$state" ] || return 0
  dir=$(cat "$state")
  rm -f "$state"
  [ "$dir" != none ] && [ -d "$dir" ] || return 0
  bin=$(cat "$dir/bin" 2>/dev/null || true)
  if [ -n "$bin" ] && [ -f "$dir/data/postmaster.pid" ]; then
    as_server_user "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}

case "$action" in
start)
  stop # what an interrupted run left
  bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
  if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
    echo none >"$state"
    echo "no PostgreSQL server programs installed: the tests against a server skip"
    exit 0
  fi
  dir=$(mktemp -d /tmp/tandrel-pg.XXXXXX)
  echo "$bin" >"$dir/bin"
  chmod 700 "$dir" # the socket is there, and the server trusts whoever reaches it
  [ "$(id -u)" = 0 ] && chown nobody "$dir"
  as_server_user "$bin/initdb" -D "$dir/data" -U tandrel -A trust -E UTF8 --locale=C --no-sync >"$dir/initdb.log" 2>&1 ||
    { cat "$dir/initdb.log"; exit 1; }
  # Durability is not what the tests look at: no syncing, for speed.
  options="-c listen_addresses='' -k $dir -p 5432 -c max_connections=200"
  [ "${3:-}" = durable ] || options="$options -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
  as_server_user "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 -o "$options" start >/dev/null ||
    { cat "$dir/server.log"; exit 1; }
  echo "$dir" >"$state"
  echo "$("$bin/postgres" --version) on the socket in $dir"
  ;;
stop) stop ;;
*) echo "unknown action: $action" >&2; exit 2 ;;
esac
