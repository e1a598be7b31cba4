#!/bin/sh
# Starts Tandrel for the user who runs it (installed by the Debian package as /usr/bin/tandrel).
# The client keeps its settings, its database and the updater's work folders beside itself, and
# the updater replaces its files in place, so every user runs a copy of their own:
# ~/.local/opt/tandrel, or the folder named by TANDREL_USER_FOLDER. That copy is laid out from the
# packaged one (/usr/lib/tandrel, or TANDREL_PACKAGED_FOLDER) at the first start, and its program
# files again when the package brings another version. pelto.ini, db.db and whatever else the user
# keeps there are never touched.
#
# - One start lays the folder out at a time: the others wait on the lock file beside the copy and
#   then find it done.
# - Each program, the template and the guide folder are copied under a temporary name in the same
#   folder and then take their name by a rename, so a start never sees half a file or half a guide.
# - A program that carries a newer version than the package's own (one the updater installed) stays;
#   versions are compared in version order (1.10 is newer than 1.9).
# - While the updater's install journal is there (updatedir/install.journal: an install under way or
#   cut short, which the updater finishes or undoes), the program files are left as they are.
# - pelto.ini is made from the template whenever there is nothing of that name; a link is never
#   written through.
set -eu
PACKAGED="${TANDREL_PACKAGED_FOLDER:-/usr/lib/tandrel}"
FOLDER="${TANDREL_USER_FOLDER:-$HOME/.local/opt/tandrel}"
VERSION="$(cat "$PACKAGED/package-version")"
STAMP="$FOLDER/.package-version"
LOCK="$FOLDER/.package-lock"
JOURNAL="$FOLDER/updatedir/install.journal"
SETTINGS="$FOLDER/pelto.ini"

say() { printf 'tandrel: %s\n' "$*" >&2; }

# The folder holds this package's layout.
current() { [ -x "$FOLDER/quorvane" ] && [ "$(cat "$STAMP" 2>/dev/null || true)" = "$VERSION" ]; }

# The version note of a program (cmake/VersionNote.cmake: an ELF note of type 1 owned by "Tandrel"
# whose text is the version, as the updater reads it); nothing for a file without one.
note_version() {
  [ -f "$1" ] || return 0
  LC_ALL=C tr '\000' '\n' <"$1" | LC_ALL=C awk '
    found { if ($0 ~ /^[0-9]+(\.[0-9]+)*$/) print; exit }
    $0 == "Tandrel" && p1 == "" && p2 == "" && p3 == "\001" { found = 1 }
    { p3 = p2; p2 = p1; p1 = $0 }'
}

# True when version $1 comes after version $2 in version order.
version_newer() {
  [ "$1" != "$2" ] && [ "$(printf '%s\n%s\n' "$2" "$1" | LC_ALL=C sort -V | tail -n 1)" = "$1" ]
}

# Puts the packaged item $1 (a file or a folder) in place in the user's folder.
put() {
  src="$PACKAGED/$1"
  dst="$FOLDER/$1"
  theirs="$(note_version "$dst")"
  if [ -n "$theirs" ]; then
    ours="$(note_version "$src")"
    if [ -n "$ours" ] && version_newer "$theirs" "$ours"; then
      say "$1 $theirs stays: it is newer than the package's $ours"
      return 0
    fi
  fi
  new="$FOLDER/.$1.new.$$"
  old="$FOLDER/.$1.old.$$"
  cp -R "$src" "$new"
  if [ -d "$new" ] && { [ -e "$dst" ] || [ -L "$dst" ]; }; then
    # A folder cannot be renamed over another: the old one steps aside first, then goes.
    mv -T "$dst" "$old"
    mv -T "$new" "$dst"
    rm -rf "$old"
  else
    mv -fT "$new" "$dst"
  fi
}

lay_out() {
  items="quorvane quorvane-stats.so update xlsread pelto.ini.template help"
  # What a start killed halfway left behind.
  for item in $items; do
    rm -rf "$FOLDER/.$item.new."* "$FOLDER/.$item.old."*
  done
  for item in $items; do
    put "$item"
  done
  # The sample folders may hold the user's own files too: the samples are added, nothing removed.
  for samples in "彩信示例文件" "声音文件"; do
    mkdir -p "$FOLDER/$samples"
    cp -R "$PACKAGED/$samples/." "$FOLDER/$samples/"
  done
  printf '%s\n' "$VERSION" >"$STAMP.new.$$"
  mv -fT "$STAMP.new.$$" "$STAMP"
}

if ! current; then
  mkdir -p "$FOLDER"
  if [ -L "$LOCK" ]; then
    say "$LOCK is a link; remove it so that the program folder can be laid out"
    exit 1
  fi
  exec 9>>"$LOCK"
  flock 9 # another start may be laying the folder out: it is waited for
  if ! current; then
    if [ -e "$JOURNAL" ] || [ -L "$JOURNAL" ]; then
      say "an update of $FOLDER is under way or was cut short ($JOURNAL): the program files stay as they are until the updater has finished or undone it"
      [ -x "$FOLDER/quorvane" ] || exit 1
    else
      lay_out
    fi
  fi
  exec 9>&- # the client does not hold the lock
fi
# The settings: made from the template when there is nothing of that name (never over something that
# appeared meanwhile); a link to nothing is named, not followed.
if [ -L "$SETTINGS" ] && [ ! -e "$SETTINGS" ]; then
  say "$SETTINGS is a link to $(readlink "$SETTINGS"), which does not exist: the client starts without its settings; mend the link, or remove it and a new pelto.ini is made from the template"
elif [ ! -e "$SETTINGS" ] && [ ! -L "$SETTINGS" ]; then
  cp "$PACKAGED/pelto.ini.template" "$SETTINGS.new.$$"
  mv -nT "$SETTINGS.new.$$" "$SETTINGS"
  rm -f "$SETTINGS.new.$$"
fi
cd "$FOLDER"
exec "$FOLDER/quorvane" "$@"
