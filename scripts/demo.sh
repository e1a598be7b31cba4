#!/usr/bin/env bash
# Installs what is needed, builds, starts the local service simulator on 127.0.0.1 and the client
# pointed at it. The demo account is "demo" with the password "demo123".
#   bash scripts/demo.sh --team   besides: a local PostgreSQL server (on 127.0.0.1 only) holding the
#                                 store, the demo's database file copied into it with
#                                 --copy-store-to, and two clients sharing it (one address book,
#                                 each other's records)
set -euo pipefail
cd "$(dirname "$0")/.."
TEAM=0
for arg in "$@"; do
  case "$arg" in
  --team) TEAM=1 ;;
  *) echo "unknown argument: $arg" >&2; exit 2 ;;
  esac
done
bash scripts/install-deps.sh
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target quorvane update xlsread servicesim makedemodb
PORT="${DEMO_PORT:-18080}"
DEMO_DIR="${DEMO_DIR:-$PWD/$BUILD_DIR/demo}"
mkdir -p "$DEMO_DIR"
cp "$BUILD_DIR/client/quorvane" "$BUILD_DIR/client/quorvane-stats.so" "$BUILD_DIR/updater/update" "$BUILD_DIR/client/sheets/xlsread" "$DEMO_DIR/"
# Every host of the demo is the local simulator. An existing settings file (remembered user id,
# last text) is kept; only a new one is written.
if [ ! -f "$DEMO_DIR/pelto.ini" ]; then
cat > "$DEMO_DIR/pelto.ini" <<INI
[service]
host=127.0.0.1:$PORT
fallback=127.0.0.1:$PORT
web=127.0.0.1:$PORT
url=http://127.0.0.1:$PORT/Service.asmx
mmspage=http://127.0.0.1:$PORT/mms/sample.htm
connect_timeout=5
timeout=30
INI
fi
# The updater reads its own settings beside itself: the list of the simulator's update server.
if [ ! -f "$DEMO_DIR/update.ini" ]; then
cat > "$DEMO_DIR/update.ini" <<INI
[RunInfo]
Infofilepath=http://127.0.0.1:$PORT/update/update.ini
INI
fi
# A first start finds shared phrases and an address book for the demo account.
"$BUILD_DIR/tools/demodb/makedemodb" "$DEMO_DIR/db.db"
# Sample pictures for the MMS window's picture dialog ("彩信示例文件" beside the client).
mkdir -p "$DEMO_DIR/彩信示例文件"
cp -n tools/servicesim/demo/*.png "$DEMO_DIR/彩信示例文件/"
# The user guide that "帮助" opens (help/index.html beside the client, as in an install).
mkdir -p "$DEMO_DIR/help"
cp -r docs/help/. "$DEMO_DIR/help/"
# A sample recording for the voice window's "录音文件" mode ("声音文件" beside the client).
mkdir -p "$DEMO_DIR/声音文件"
cp -n data/sounds/*.wav "$DEMO_DIR/声音文件/"
"$BUILD_DIR/tools/servicesim/servicesim" --port "$PORT" --demo &
SIM=$!
trap 'kill $SIM 2>/dev/null || true' EXIT
sleep 1
if [ "$TEAM" = 1 ]; then
  bash scripts/demo-team.sh "$BUILD_DIR" "$DEMO_DIR"
  exit
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # Nobody could use a window here: a scripted tour logs in, sends an SMS, opens every window and
  # saves a picture of each into $DEMO_DIR/shots, saying each step (also in $DEMO_DIR/tour.log).
  echo "No display found: a scripted tour under Xvfb (set DISPLAY to use the demo yourself)."
  cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target demotour
  rm -rf "$DEMO_DIR/shots"
  xvfb-run -a -s "-screen 0 1366x768x24" "$BUILD_DIR/tools/demotour/demotour" "$DEMO_DIR" "$DEMO_DIR/shots" \
    | tee "$DEMO_DIR/tour.log"
  echo "Pictures of the tour: $DEMO_DIR/shots"
else
  "$DEMO_DIR/quorvane"
fi
