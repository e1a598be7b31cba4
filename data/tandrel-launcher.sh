#!/bin/sh
# Starts Tandrel for the user who runs it (installed by the Debian package as /usr/bin/tandrel).
# The client keeps its settings, its database and the updater's work folders beside itself, and
# the updater replaces its files in place, so every user runs a copy of their own:
# ~/.local/opt/tandrel, or the folder named by TANDREL_USER_FOLDER. That copy is laid out from the
# packaged one (/usr/lib/tandrel) at the first start, and its program files again when the package
# brings another version. pelto.ini, db.db and whatever else the user keeps there are never touched.
set -eu
PACKAGED=/usr/lib/tandrel
FOLDER="${TANDREL_USER_FOLDER:-$HOME/.local/opt/tandrel}"
VERSION="$(cat "$PACKAGED/package-version")"
STAMP="$FOLDER/.package-version"
if [ ! -x "$FOLDER/quorvane" ] || [ "$(cat "$STAMP" 2>/dev/null || true)" != "$VERSION" ]; then
  mkdir -p "$FOLDER"
  # Programs and the guide are replaced whole; each goes in under a new name, then takes the old
  # one's place.
  for item in quorvane update xlsread pelto.ini.template help; do
    rm -rf "$FOLDER/$item.new"
    cp -R "$PACKAGED/$item" "$FOLDER/$item.new"
    rm -rf "$FOLDER/$item"
    mv "$FOLDER/$item.new" "$FOLDER/$item"
  done
  # The sample folders may hold the user's own files too: the samples are added, nothing removed.
  for samples in "彩信示例文件" "声音文件"; do
    mkdir -p "$FOLDER/$samples"
    cp -R "$PACKAGED/$samples/." "$FOLDER/$samples/"
  done
  [ -f "$FOLDER/pelto.ini" ] || cp "$PACKAGED/pelto.ini.template" "$FOLDER/pelto.ini"
  printf '%s\n' "$VERSION" >"$STAMP"
fi
cd "$FOLDER"
exec "$FOLDER/quorvane" "$@"
