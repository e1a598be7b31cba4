#!/usr/bin/env bash
# Installs Tandrel for the current user: builds it when needed, lays out the program folder
# (default ~/.local/opt/tandrel) and puts the desktop entry and the icons into the user's XDG
# folders. Needs no root; the build packages come from scripts/install-deps.sh (run as root once).
#   bash scripts/install.sh [program folder]
set -euo pipefail
cd "$(dirname "$0")/.."
PREFIX="${1:-$HOME/.local/opt/tandrel}"
BUILD_DIR="${BUILD_DIR:-build}"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  if ! cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo; then
    echo "The build packages are missing: run 'sudo bash scripts/install-deps.sh' once, then this again." >&2
    exit 1
  fi
fi
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target quorvane update xlsread
cmake --install "$BUILD_DIR" --prefix "$PREFIX"
# The user's own settings survive a new install; a first install starts from the template.
if [ ! -f "$PREFIX/pelto.ini" ]; then
  cp "$PREFIX/pelto.ini.template" "$PREFIX/pelto.ini"
fi
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database "${XDG_DATA_HOME:-$HOME/.local/share}/applications" 2>/dev/null || true
fi
echo "Tandrel is installed in $PREFIX; start it from the desktop's menu or with $PREFIX/quorvane"
