#!/usr/bin/env bash
# The team part of the demo (scripts/demo.sh --team, with the simulator running): a PostgreSQL
# server for the store on 127.0.0.1 only, the demo's db.db copied into it, and two clients, each in
# a program folder of its own, working on that one store through a relay (tools/storerelay) that
# stands for the network between the desks and the server.
# Without a display the outage is played through: both clients list, the server is stopped, both
# say it cannot be reached while client 1 sends an SMS (kept in its db.spool), the server is
# started, the record reaches it within seconds and the next save succeeds the first time; then a
# second desk's db.db is merged into the team's store with its groups, contacts and phrases.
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
start_server() {
  as_server_user "$BIN/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/server.log" -w \
    -o "-c listen_addresses=127.0.0.1 -p $PG_PORT -k $PG_DIR" start >/dev/null
}
stop_server() {
  as_server_user "$BIN/pg_ctl" -D "$PG_DIR/data" -m fast -w stop >/dev/null
}
RELAY=""
finish() {
  [ -n "$RELAY" ] && kill "$RELAY" 2>/dev/null
  stop_server 2>/dev/null || true
}
trap finish EXIT
start_server
[ "$FRESH" = 1 ] && PGPASSWORD="$PASSWORD" "$BIN/createdb" -h 127.0.0.1 -p "$PG_PORT" -U operator tandrel
echo "PostgreSQL on 127.0.0.1:$PG_PORT, database tandrel (its files in $PG_DIR)"

# The clients reach the server through the relay, on a port of its own on 127.0.0.1; each byte
# waits DEMO_LINK_DELAY_MS each way (a LAN by default).
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target storerelay demotour
rm -f "$DEMO_DIR/relay.port"
"$BUILD_DIR/tools/storerelay/storerelay" "$PG_DIR/.s.PGSQL.$PG_PORT" "${DEMO_LINK_DELAY_MS:-2}" \
  >"$DEMO_DIR/relay.port" 2>"$DEMO_DIR/relay.log" &
RELAY=$!
for _ in $(seq 50); do [ -s "$DEMO_DIR/relay.port" ] && break; sleep 0.1; done
RELAY_PORT=$(head -n 1 "$DEMO_DIR/relay.port")
[ -n "$RELAY_PORT" ] || { echo "the relay did not start (see $DEMO_DIR/relay.log)" >&2; exit 1; }
echo "127.0.0.1:$RELAY_PORT:tandrel:operator:$PASSWORD" >>"$PASSFILE"
echo "the clients' link: a relay on 127.0.0.1:$RELAY_PORT to the server"

# Two program folders, each with the service's settings and the [store] section naming the server.
for n in 1 2; do
  dir="$DEMO_DIR/team$n"
  mkdir -p "$dir/run"
  chmod 700 "$dir/run"
  cp "$DEMO_DIR/quorvane" "$DEMO_DIR/quorvane-stats.so" "$DEMO_DIR/update" "$DEMO_DIR/xlsread" "$dir/"
  cp -r "$DEMO_DIR/help" "$DEMO_DIR/彩信示例文件" "$DEMO_DIR/声音文件" "$dir/"
  sed '/^\[store\]/,$d' "$DEMO_DIR/pelto.ini" >"$dir/pelto.ini"
  cat >>"$dir/pelto.ini" <<INI
[store]
engine=postgres
host=127.0.0.1
port=$RELAY_PORT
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
wait_for() { # a file, at most this many seconds
  local i
  for i in $(seq $(($2 * 10))); do [ -e "$1" ] && return 0; sleep 0.1; done
  echo "gave up waiting for $1" >&2
  return 1
}

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Two clients on the team's store. Stop and start the server to see an outage:"
  echo "  $BIN/pg_ctl -D $PG_DIR/data -m fast stop"
  echo "  $BIN/pg_ctl -D $PG_DIR/data -l $PG_DIR/server.log -o \"-c listen_addresses=127.0.0.1 -p $PG_PORT -k $PG_DIR\" start"
  [ "$(id -u)" = 0 ] && echo "  (as root: each through setpriv --reuid=nobody --regid=$(id -g nobody) --clear-groups --)"
  # Each client has its own runtime folder, so the one-copy guard of one does not stop the other.
  XDG_RUNTIME_DIR="$DEMO_DIR/team1/run" "$DEMO_DIR/team1/quorvane" &
  XDG_RUNTIME_DIR="$DEMO_DIR/team2/run" "$DEMO_DIR/team2/quorvane"
  wait
  exit
fi

# Nobody could use a window here: both clients run the tour's team part under one Xvfb, each saying
# its steps into teamN/tour.log; this script stops and starts the server between them.
echo "No display found: two scripted clients under Xvfb, an outage of the server between them."
SIGNALS="$DEMO_DIR/team-signals"
rm -rf "$SIGNALS" "$DEMO_DIR"/team[12]/shots
mkdir -p "$SIGNALS"
export TOUR="$BUILD_DIR/tools/demotour/demotour" DEMO_DIR SIGNALS
xvfb-run -a -s "-screen 0 1366x768x24" bash -c '
  XDG_RUNTIME_DIR="$DEMO_DIR/team1/run" "$TOUR" --team "$DEMO_DIR/team1" "$DEMO_DIR/team1/shots" "$SIGNALS" 1 send \
    >"$DEMO_DIR/team1/tour.log" 2>&1 &
  one=$!
  XDG_RUNTIME_DIR="$DEMO_DIR/team2/run" "$TOUR" --team "$DEMO_DIR/team2" "$DEMO_DIR/team2/shots" "$SIGNALS" 2 \
    >"$DEMO_DIR/team2/tour.log" 2>&1 &
  two=$!
  wait $one; a=$?
  wait $two; b=$?
  exit $((a | b))' &
CLIENTS=$!
failed=0
wait_for "$SIGNALS/1.ready" 120 && wait_for "$SIGNALS/2.ready" 120 || failed=1
BEFORE=$(psql_count "select count(*) from send")
echo "both clients list the store; the server holds $BEFORE send records"
if [ "$failed" = 0 ]; then
  stop_server
  echo "$(date +%T) the server is stopped"
  touch "$SIGNALS/down"
  wait_for "$SIGNALS/1.outage" 120 && wait_for "$SIGNALS/2.outage" 120 || failed=1
  echo "client 1's db.spool while the server is away: $(stat -c %s "$DEMO_DIR/team1/db.spool" 2>/dev/null || echo 0) bytes"
  start_server
  STARTED=$(date +%s%N)
  echo "$(date +%T) the server is started again"
  touch "$SIGNALS/up"
  AFTER=$BEFORE
  for _ in $(seq 300); do
    AFTER=$(psql_count "select count(*) from send" 2>/dev/null || echo "$BEFORE")
    [ "$AFTER" -gt "$BEFORE" ] && break
    sleep 0.1
  done
  if [ "$AFTER" -gt "$BEFORE" ]; then
    echo "the SMS sent during the outage is on the server $(((($(date +%s%N) - STARTED) / 1000000))) ms after the start" \
      "($AFTER send records): $(psql_count "select mobno || ' ' || msg || ' ' || tag from send order by sid desc limit 1")"
  else
    echo "FAILED: the SMS sent during the outage did not reach the server"
    failed=1
  fi
fi
wait "$CLIENTS" || failed=1
for n in 1 2; do
  sed 's/^tour: /  /' "$DEMO_DIR/team$n/tour.log"
  echo "client $n's pictures: $DEMO_DIR/team$n/shots"
done
echo "on the server: $(psql_count "select count(*) from telbook") contacts in the one address book," \
  "$(psql_count "select count(*) from send") send records from both clients," \
  "$(psql_count "select count(*) - count(distinct ID) from tel") contact groups sharing an ID"

# A second desk joins: its own db.db (groups, contacts under them, phrases, records) merged into
# the store the team uses, keys and group IDs renumbered. The desk's file is made once: the next
# run of the demo brings the same file again, and nothing is added.
DESK="$DEMO_DIR/desk2"
mkdir -p "$DESK"
cp "$DEMO_DIR/quorvane" "$DESK/"
if [ ! -f "$DESK/db.db" ]; then
"$BUILD_DIR/tools/demodb/makedemodb" "$DESK/db.db"
sqlite3 "$DESK/db.db" <<'SQL'
DELETE FROM tel; DELETE FROM telbook; DELETE FROM mb; DELETE FROM mbsms; DELETE FROM send; DELETE FROM backsms;
DELETE FROM Faxlist; DELETE FROM faxlog; DELETE FROM vlist; DELETE FROM vlog; DELETE FROM mms_list;
INSERT INTO tel (ID, PID, Caption, uid) VALUES (1, 0, '二号台客户', 'demo'), (2, 1, '上海', 'demo');
INSERT INTO telbook (uid, tid, mobno, tname, memo, intime) VALUES
  ('demo', 2, '13700137001', '赵敏', '二号台', '2026-01-02 09:00:00'),
  ('demo', 1, '13700137002', '钱进', '二号台', '2026-01-02 09:00:01'),
  ('demo', 0, '13700137003', '孙立', '二号台', '2026-01-02 09:00:02');
INSERT INTO mb (ID, PID, Caption, uid) VALUES (1, 0, '二号台短语', 'demo');
INSERT INTO mbsms (uid, tid, msg) VALUES ('demo', 1, '您的包裹已到二号台，请来取。');
INSERT INTO send (uid, mobno, num, msg, tag, intime) VALUES
  ('demo', '13700137001', 1, '二号台发过的短信', '成功', '2026-01-04 10:00:00'),
  ('demo', '13700137002', 1, '二号台发过的短信', '成功', '2026-01-04 10:00:01');
SQL
fi
echo "a second desk's db.db: $(sqlite3 "$DESK/db.db" "select count(*) from tel") groups," \
  "$(sqlite3 "$DESK/db.db" "select count(*) from telbook") contacts, $(sqlite3 "$DESK/db.db" "select count(*) from send") send records"
"$DESK/quorvane" --copy-store-to "$DEMO_DIR/team1/pelto.ini" || failed=1
echo "the second desk's contacts on the server, each with its group:"
psql_count "select '  ' || b.tname || ' ' || b.mobno || ' ' || coalesce((select coalesce(p.Caption || '/', '') || g.Caption
  from tel g left join tel p on p.ID = g.PID where g.ID = b.tid and g.uid = b.uid), '(no group)')
  from telbook b where b.memo = '二号台' order by b.id"
DETACHED=$(psql_count "select count(*) from telbook b where tid <> 0 and not exists
  (select 1 from tel g where g.ID = b.tid and g.uid = b.uid)")
echo "on the server: $(psql_count "select count(*) from telbook") contacts ($DETACHED under a group that is not there)," \
  "$(psql_count "select count(*) from send") send records, $(psql_count "select count(*) - count(distinct ID) from tel")" \
  "contact groups sharing an ID"
[ "$DETACHED" = 0 ] || failed=1
if [ "$failed" = 0 ]; then echo "the team demo worked"; else echo "the team demo FAILED (see above)"; exit 1; fi
