#!/usr/bin/env bash
# The team part of the demo (scripts/demo.sh --team, with the simulator running): a PostgreSQL
# server for the store on 127.0.0.1 only, the demo's db.db copied into it, and two clients, each in
# a program folder of its own, working on that one store.
#   demo-team.sh BUILD_DIR DEMO_DIR
set -euo pipefail
BUILD_DIR=$1
DEMO_DIR=$2
PG_PORT="${DEMO_PG_PORT:-15432}"
PG_DIR="$DEMO_DIR/team-server"
BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$BIN/initdb" ] || { echo "no PostgreSQL server programs: run scripts/install-deps.sh" >&2; exit 1; }

# The server refuses to run as root: as root, it runs as the user nobody.
as_server_user() {
  if [ "$(id -u)" = 0 ]; then setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups -- "$@"; else "$@"; fi
}
# The password is the demo's own, kept where libpq looks for it (a passfile), never in pelto.ini.
PASSFILE="$DEMO_DIR/team.pgpass"
PASSWORD="${DEMO_PG_PASSWORD:-team-demo}"
echo "127.0.0.1:$PG_PORT:tandrel:operator:$PASSWORD" >"$PASSFILE"
chmod 600 "$PASSFILE"
export PGPASSFILE="$PASSFILE"

if [ ! -f "$PG_DIR/data/PG_VERSION" ]; then
  rm -rf "$PG_DIR"
  mkdir -p "$PG_DIR"
  [ "$(id -u)" = 0 ] && chown nobody "$PG_DIR"
  printf '%s\n' "$PASSWORD" >"$PG_DIR/pw"
  [ "$(id -u)" = 0 ] && chown nobody "$PG_DIR/pw"
  as_server_user "$BIN/initdb" -D "$PG_DIR/data" -U operator --pwfile="$PG_DIR/pw" -A scram-sha-256 -E UTF8 \
    --locale=C >"$PG_DIR/initdb.log"
  rm -f "$PG_DIR/pw"
  FRESH=1
else
  FRESH=0
fi
as_server_user "$BIN/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/server.log" -w \
  -o "-c listen_addresses=127.0.0.1 -p $PG_PORT -k $PG_DIR" start >/dev/null
trap 'as_server_user "$BIN/pg_ctl" -D "$PG_DIR/data" -m fast -w stop >/dev/null 2>&1 || true' EXIT
[ "$FRESH" = 1 ] && PGPASSWORD="$PASSWORD" "$BIN/createdb" -h 127.0.0.1 -p "$PG_PORT" -U operator tandrel
echo "PostgreSQL on 127.0.0.1:$PG_PORT, database tandrel (its files in $PG_DIR)"

# Two program folders, each with the service's settings and the [store] section naming the server.
for n in 1 2; do
  dir="$DEMO_DIR/team$n"
  mkdir -p "$dir/run"
  chmod 700 "$dir/run"
  cp "$DEMO_DIR/quorvane" "$DEMO_DIR/update" "$DEMO_DIR/xlsread" "$dir/"
  cp -r "$DEMO_DIR/help" "$DEMO_DIR/彩信示例文件" "$DEMO_DIR/声音文件" "$dir/"
  sed '/^\[store\]/,$d' "$DEMO_DIR/pelto.ini" >"$dir/pelto.ini"
  cat >>"$dir/pelto.ini" <<INI
[store]
engine=postgres
host=127.0.0.1
port=$PG_PORT
database=tandrel
user=operator
sslmode=disable
INI
done
# The first desk's records move to the server (the address book and phrases the demo made); the
# file stays as it was. A server that holds them already is left as it is.
cp "$DEMO_DIR/db.db" "$DEMO_DIR/team1/db.db"
"$DEMO_DIR/team1/quorvane" --copy-store-to "$DEMO_DIR/team1/pelto.ini" || echo "(the server's store is kept as it is)"

psql_count() {
  psql -h 127.0.0.1 -p "$PG_PORT" -U operator -d tandrel -Atc "$1"
}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # Nobody could use a window here: the scripted tour runs in each folder in turn (each sends an
  # SMS and lists the records); the second one's pictures show the first one's records too.
  echo "No display found: the scripted tour in each client's folder under Xvfb."
  cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target demotour
  for n in 1 2; do
    rm -rf "$DEMO_DIR/team$n/shots"
    XDG_RUNTIME_DIR="$DEMO_DIR/team$n/run" xvfb-run -a -s "-screen 0 1366x768x24" \
      "$BUILD_DIR/tools/demotour/demotour" "$DEMO_DIR/team$n" "$DEMO_DIR/team$n/shots" >"$DEMO_DIR/team$n/tour.log"
    echo "client $n: $(tail -n 1 "$DEMO_DIR/team$n/tour.log"); pictures in $DEMO_DIR/team$n/shots"
  done
  echo "on the server: $(psql_count "select count(*) from telbook") contacts in the one address book," \
    "$(psql_count "select count(*) from send") send records from both clients"
else
  # Each client has its own runtime folder, so the one-copy guard of one does not stop the other.
  XDG_RUNTIME_DIR="$DEMO_DIR/team1/run" "$DEMO_DIR/team1/quorvane" &
  XDG_RUNTIME_DIR="$DEMO_DIR/team2/run" "$DEMO_DIR/team2/quorvane"
  wait
fi
