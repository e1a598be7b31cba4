#!/usr/bin/env bash
# Installs the built program into a temporary program folder with a temporary XDG data folder,
# checks the layout, the desktop entry and its icon, then starts the program as a desktop would:
# the entry's Exec line in the entry's Path. The start is good when the client prepares its
# database in the program folder and is still running.
#   test_install.sh <build folder>
set -euo pipefail
BUILD="$1"
WORK="$(mktemp -d)"
trap 'kill "${PID:-}" 2>/dev/null || true; rm -rf "$WORK"' EXIT
PREFIX="$WORK/程序 folder"
export XDG_DATA_HOME="$WORK/xdg"
export HOME="$WORK/home"
export XDG_RUNTIME_DIR="$WORK/run" # a copy running elsewhere on this machine does not count
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
for f in quorvane quorvane-stats.so update xlsread pelto.ini.template help/index.html help/screens/01-login.png 声音文件/示例语音.wav; do
  [ -e "$PREFIX/$f" ] || fail "missing $f in the program folder"
done
for d in "彩信示例文件" "声音文件"; do
  [ -d "$PREFIX/$d" ] || fail "missing folder $d"
done
[ -x "$PREFIX/quorvane" ] && [ -x "$PREFIX/update" ] && [ -x "$PREFIX/xlsread" ] || fail "programs not executable"
[ ! -e "$PREFIX/share" ] || fail "the program folder carries a copy of the desktop entry or icons (share/)"

ENTRY="$XDG_DATA_HOME/applications/tandrel.desktop"
[ -f "$ENTRY" ] || fail "no desktop entry in $XDG_DATA_HOME/applications"
ICON="$(sed -n 's/^Icon=//p' "$ENTRY")"
[ -f "$XDG_DATA_HOME/icons/hicolor/scalable/apps/$ICON.svg" ] || fail "no scalable icon $ICON"
[ -f "$XDG_DATA_HOME/icons/hicolor/48x48/apps/$ICON.png" ] || fail "no 48x48 icon $ICON"
EXEC="$(sed -n 's/^Exec=//p' "$ENTRY")"
WD="$(sed -n 's/^Path=//p' "$ENTRY")"
[ "$WD" = "$PREFIX" ] || fail "Path=$WD, not the program folder"
CATEGORIES="$(sed -n 's/^Categories=//p' "$ENTRY")"
MAIN=0
for c in $(echo "$CATEGORIES" | tr ';' ' '); do
  case "$c" in
    AudioVideo|Audio|Video|Development|Education|Game|Graphics|Network|Office|Science|Settings|System|Utility) MAIN=$((MAIN + 1)) ;;
  esac
done
[ "$MAIN" = 1 ] || fail "Categories=$CATEGORIES names $MAIN main categories, not one"
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$ENTRY" || fail "the desktop entry does not validate"
fi

# A first start: no settings file, so nothing is contacted.
cd "$WD"
eval "set -- $EXEC" # the entry's quoting, as a desktop reads it
QT_QPA_PLATFORM=offscreen "$@" >"$WORK/out.log" 2>&1 &
PID=$!
for _ in $(seq 1 100); do
  [ -f "$PREFIX/db.db" ] && break
  kill -0 "$PID" 2>/dev/null || fail "the program ended at start"
  sleep 0.1
done
[ -f "$PREFIX/db.db" ] || fail "no database prepared in the program folder"
kill -0 "$PID" 2>/dev/null || fail "the program ended after preparing its database"
echo "installed into $PREFIX and started from the desktop entry: $EXEC"
