#!/usr/bin/env bash
# The Debian package as a user meets it, on this machine, as root: builds it (scripts/package-deb.sh,
# lintian without errors), installs it with apt, starts the installed program offscreen as a user
# would (the command tandrel, through the desktop entry's Exec line), then removes it with apt and
# checks that nothing of it is left in the system's folders. The user's own folder stays: it holds
# their settings and database.
#   bash tests/package/test_deb.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
[ "$(id -u)" = 0 ] || { echo "run as root: it installs and removes a package" >&2; exit 1; }
fail() { echo "FAIL: $*" >&2; exit 1; }
if ! command -v lintian >/dev/null 2>&1; then
  apt-get install -y -qq --no-install-recommends lintian >/dev/null
fi
DEB="$(bash scripts/package-deb.sh | tail -1)"
DEB="$(readlink -f "$DEB")"
! dpkg-query -W tandrel >/dev/null 2>&1 || fail "tandrel is installed already; remove it first"

WORK="$(mktemp -d)"
cleanup() {
  [ -z "${PID:-}" ] || kill "$PID" 2>/dev/null || true
  if dpkg-query -W -f='${Status}' tandrel 2>/dev/null | grep -q installed; then
    apt-get remove -y -qq tandrel >/dev/null 2>&1 || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

apt-get install -y -qq "$DEB" >"$WORK/apt-install.log" 2>&1 || { cat "$WORK/apt-install.log" >&2; fail "apt install"; }
dpkg-query -L tandrel >"$WORK/files"
for f in /usr/bin/tandrel /usr/lib/tandrel/quorvane /usr/lib/tandrel/update /usr/lib/tandrel/xlsread \
  /usr/lib/tandrel/help/index.html \
  /usr/share/applications/tandrel.desktop /usr/share/icons/hicolor/scalable/apps/tandrel.svg \
  /usr/share/icons/hicolor/48x48/apps/tandrel.png /usr/share/doc/tandrel/copyright; do
  [ -e "$f" ] || fail "missing $f after the install"
done
DEPENDS="$(dpkg-query -W -f='${Depends}' tandrel)"
for d in libqt6widgets6 libcurl4 libqt6sql6-sqlite; do
  case "$DEPENDS" in *"$d"*) ;; *) fail "Depends lacks $d: $DEPENDS" ;; esac
done

# A user's first start, from the entry's Exec line, offscreen.
export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
EXEC="$(sed -n 's/^Exec=//p' /usr/share/applications/tandrel.desktop)"
eval "set -- $EXEC"
"$@" >"$WORK/run.log" 2>&1 &
PID=$!
FOLDER="$HOME/.local/opt/tandrel"
for _ in $(seq 1 100); do
  [ -f "$FOLDER/db.db" ] && break
  kill -0 "$PID" 2>/dev/null || { cat "$WORK/run.log" >&2; fail "the installed program ended at start"; }
  sleep 0.1
done
[ -f "$FOLDER/db.db" ] || fail "no database in the user's folder $FOLDER"
kill -0 "$PID" 2>/dev/null || fail "the installed program ended after preparing its database"
[ -x "$FOLDER/update" ] && [ -x "$FOLDER/xlsread" ] && [ -f "$FOLDER/pelto.ini" ] && [ -f "$FOLDER/help/index.html" ] \
  || fail "the user's folder is not a whole program folder"
kill "$PID"
wait "$PID" 2>/dev/null || true
PID=""

apt-get remove -y -qq tandrel >"$WORK/apt-remove.log" 2>&1 || { cat "$WORK/apt-remove.log" >&2; fail "apt remove"; }
! dpkg-query -W -f='${Status}' tandrel 2>/dev/null | grep -q "install ok" || fail "still installed"
while read -r f; do
  [ -d "$f" ] && continue
  [ ! -e "$f" ] || fail "$f is left after the removal"
done <"$WORK/files"
[ ! -e /usr/lib/tandrel ] || fail "/usr/lib/tandrel is left after the removal"
[ -f "$FOLDER/db.db" ] || fail "the user's own folder went with the package"
echo "installed $(basename "$DEB") with apt, started it offscreen for a user, removed it cleanly"
