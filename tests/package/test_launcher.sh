#!/usr/bin/env bash
# The package's launcher (data/tandrel-launcher.sh, /usr/bin/tandrel) without installing anything:
# a packaged folder made up here (TANDREL_PACKAGED_FOLDER) whose programs are small scripts that
# note their start and end, carrying a version note laid out as the real programs' is, and a user's
# folder in a temporary HOME (TANDREL_USER_FOLDER).
#   test_launcher.sh <launcher> [<a built program with a version note> <its version>]
# With the second pair, the note of a real program is read as well.
set -euo pipefail
LAUNCHER="$(readlink -f "$1")"
REAL_PROGRAM="${2:-}"
REAL_VERSION="${3:-}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export HOME="$WORK/home"
mkdir -p "$HOME"
export TANDREL_TEST_LOG="$WORK/starts.log"

# A program that notes its start and ends, followed by a version note as cmake/VersionNote.cmake
# lays it out (name size, text size, type 1, "Tandrel", the version).
program() { # file version
  local size=$((${#2} + 1))
  {
    printf '#!/bin/sh\necho "started in $PWD" >>"$TANDREL_TEST_LOG"\nexit 0\n'
    if [ -n "$2" ]; then
      printf '\010\000\000\000'"\\$(printf %03o "$size")"'\000\000\000\001\000\000\000Tandrel\000%s\000' "$2"
    fi
  } >"$1"
  chmod 755 "$1"
}

# A packaged folder: package version, the versions of quorvane and update, the guide's pages.
package() { # folder package-version quorvane-version update-version guide-text guide-pages
  local p="$1"
  rm -rf "$p"
  mkdir -p "$p/help" "$p/彩信示例文件" "$p/声音文件"
  echo "$2" >"$p/package-version"
  program "$p/quorvane" "$3"
  program "$p/quorvane-stats.so" "$3"
  program "$p/update" "$4"
  program "$p/xlsread" ""
  echo "; template $2" >"$p/pelto.ini.template"
  for i in $(seq 1 "$6"); do echo "$5 page $i" >"$p/help/page$i.html"; done
  echo "$5" >"$p/help/index.html"
  echo sample >"$p/彩信示例文件/sample.txt"
  echo sound >"$p/声音文件/sample.wav"
}

start() { # user-folder [extra environment]: runs the launcher, its stderr in $WORK/err
  TANDREL_USER_FOLDER="$1" TANDREL_PACKAGED_FOLDER="$WORK/pkg" "$LAUNCHER" >/dev/null 2>"$WORK/err"
}

leftovers() { find "$1" -maxdepth 1 -name '.*.new.*' -o -maxdepth 1 -name '.*.old.*' -o -maxdepth 1 -name '*.new.*'; }

# --- Several first starts at once: each waits for the one laying the folder out, and each starts
# the client from a whole folder.
package "$WORK/pkg" 4.5.0.0-1 4.5.0.0 1.2.0.0 v1 400
for round in 1 2 3; do
  U="$WORK/at-once-$round"
  : >"$TANDREL_TEST_LOG"
  pids=()
  for i in 1 2 3 4; do
    TANDREL_USER_FOLDER="$U" TANDREL_PACKAGED_FOLDER="$WORK/pkg" "$LAUNCHER" >/dev/null 2>"$WORK/err$i" &
    pids+=($!)
  done
  for i in 1 2 3 4; do
    wait "${pids[$((i - 1))]}" || fail "a start among four at once failed: $(cat "$WORK/err$i")"
  done
  [ "$(grep -c "started in $U" "$TANDREL_TEST_LOG")" = 4 ] || fail "not every start ran the client: $(cat "$TANDREL_TEST_LOG")"
  [ "$(find "$U/help" -type f | wc -l)" = 401 ] || fail "the guide is not whole after four starts at once"
  for f in quorvane quorvane-stats.so update xlsread pelto.ini.template pelto.ini .package-version; do
    [ -f "$U/$f" ] || fail "$f missing after four starts at once"
  done
  [ -z "$(leftovers "$U")" ] || fail "temporary names left: $(leftovers "$U")"
  cmp -s "$U/pelto.ini" "$WORK/pkg/pelto.ini.template" || fail "pelto.ini is not the template"
done

# --- A pelto.ini that is a link to nothing: the client starts all the same, the launcher names the
# link, and nothing is written where it points.
for target in "$WORK/gone/pelto.ini" "$WORK/elsewhere/pelto.ini"; do
  mkdir -p "$WORK/elsewhere"
  U="$WORK/linked-$(basename "$(dirname "$target")")"
  mkdir -p "$U"
  ln -s "$target" "$U/pelto.ini"
  for run in first later; do
    : >"$TANDREL_TEST_LOG"
    start "$U" || fail "$run start with a dangling pelto.ini link ($target) failed: $(cat "$WORK/err")"
    grep -q "started in $U" "$TANDREL_TEST_LOG" || fail "$run start with a dangling link ran no client"
    grep -q "pelto.ini is a link to $target" "$WORK/err" || fail "$run start does not name the link: $(cat "$WORK/err")"
    [ ! -e "$target" ] || fail "the template was written where the link points ($target)"
    [ -L "$U/pelto.ini" ] || fail "the link was replaced"
  done
done
# Once the link is gone, the next start makes pelto.ini from the template.
rm "$U/pelto.ini"
start "$U" || fail "start after the link was removed: $(cat "$WORK/err")"
[ -f "$U/pelto.ini" ] && [ ! -L "$U/pelto.ini" ] && cmp -s "$U/pelto.ini" "$WORK/pkg/pelto.ini.template" \
  || fail "no pelto.ini from the template once the link was removed"

# --- An upgrade over what the updater installed: a program it brought at a newer version than the
# new package's stays (versions in order: 1.10 after 1.9); one older than the package's is
# replaced; the guide is replaced whole; the user's settings, database and own samples stay.
U="$WORK/upgraded"
package "$WORK/pkg" 4.5.0.0-1 4.5.0.0 1.2.0.0 v1 3
start "$U" || fail "first start: $(cat "$WORK/err")"
echo "[service]" >"$U/pelto.ini"
echo rows >"$U/db.db"
echo mine >"$U/彩信示例文件/mine.txt"
program "$U/update" 1.10.0.0 # what the updater installed
program "$U/quorvane" 4.5.1.0
cp "$U/update" "$WORK/updater-installed-update"
package "$WORK/pkg" 4.6.0.0-1 4.6.0.0 1.9.0.0 v2 1
start "$U" || fail "start after the upgrade: $(cat "$WORK/err")"
cmp -s "$U/update" "$WORK/updater-installed-update" || fail "update 1.10.0.0 of the updater was replaced by the package's 1.9.0.0"
cmp -s "$U/quorvane" "$WORK/pkg/quorvane" || fail "quorvane 4.5.1.0 was not replaced by the package's 4.6.0.0"
grep -q "update 1.10.0.0 stays" "$WORK/err" || fail "the kept program is not named: $(cat "$WORK/err")"
[ "$(cat "$U/help/index.html")" = v2 ] && [ ! -e "$U/help/page2.html" ] || fail "the guide is not the new package's, whole"
[ "$(cat "$U/pelto.ini")" = "[service]" ] && [ "$(cat "$U/db.db")" = rows ] || fail "the user's settings or database changed"
[ -f "$U/彩信示例文件/mine.txt" ] && [ -f "$U/彩信示例文件/sample.txt" ] || fail "the samples folder lost a file"
cmp -s "$U/pelto.ini.template" "$WORK/pkg/pelto.ini.template" || fail "the template is not the new package's"
[ "$(cat "$U/.package-version")" = 4.6.0.0-1 ] || fail "the layout is not marked as the new package's"
[ -z "$(leftovers "$U")" ] || fail "temporary names left: $(leftovers "$U")"

# The note of a program as the build writes it is read too: a built program older than a package's
# stays when it is the user's newer copy.
if [ -n "$REAL_PROGRAM" ] && [ -f "$REAL_PROGRAM" ]; then
  cp "$REAL_PROGRAM" "$U/update"
  package "$WORK/pkg" 4.6.0.1-1 4.6.0.0 0.9.0.0 v2 1
  start "$U" || fail "start with a built update: $(cat "$WORK/err")"
  cmp -s "$U/update" "$REAL_PROGRAM" || fail "the built update $REAL_VERSION was replaced by the package's 0.9.0.0"
  grep -q "update $REAL_VERSION stays" "$WORK/err" || fail "the built program's version is not read: $(cat "$WORK/err")"
else
  echo "no built program given: the note of a real program is not read"
fi

# --- While the updater's install journal is there, the program files stay as they are; once it is
# gone, the next start lays the new package out.
mkdir -p "$U/updatedir"
echo "tandrel install journal 1" >"$U/updatedir/install.journal"
cp "$U/quorvane" "$WORK/before-journal"
package "$WORK/pkg" 4.7.0.0-1 4.7.0.0 2.0.0.0 v3 1
: >"$TANDREL_TEST_LOG"
start "$U" || fail "start during an update: $(cat "$WORK/err")"
grep -q "started in $U" "$TANDREL_TEST_LOG" || fail "no client started during an update"
grep -q "install.journal" "$WORK/err" || fail "the unfinished update is not named: $(cat "$WORK/err")"
cmp -s "$U/quorvane" "$WORK/before-journal" && [ "$(cat "$U/help/index.html")" = v2 ] \
  || fail "program files were replaced while the install journal is there"
rm "$U/updatedir/install.journal"
start "$U" || fail "start after the update: $(cat "$WORK/err")"
cmp -s "$U/quorvane" "$WORK/pkg/quorvane" && [ "$(cat "$U/help/index.html")" = v3 ] \
  || fail "the package is not laid out once the install journal is gone"

echo "the launcher laid out folders at once, over a dangling link, over the updater's programs and its journal"
