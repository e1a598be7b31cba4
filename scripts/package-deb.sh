#!/usr/bin/env bash
# Builds the Debian package <build>/package/tandrel_<version>-1_<arch>.deb (default build folder
# build-deb): the client, the updater and the .xls reader in /usr/lib/tandrel, the command tandrel that lays out and
# starts each user's own copy, the desktop entry and the icons in the system's folders, the
# dependencies found by dpkg-shlibdeps. Then checks it with lintian (errors fail), installing
# lintian first where it is missing and the script may install packages. Prints the package's path last.
#   bash scripts/package-deb.sh
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${DEB_BUILD_DIR:-build-deb}"
bash scripts/install-deps.sh
if ! command -v lintian >/dev/null 2>&1; then
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends lintian >/dev/null || true
fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTANDREL_SYSTEM_PACKAGE=ON \
  -DTANDREL_TESTS=OFF -DTANDREL_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" --parallel "${JOBS:-$(nproc)}" --target quorvane update xlsread
rm -f "$BUILD_DIR"/package/tandrel_*.deb
(cd "$BUILD_DIR" && cpack -G DEB >/dev/null)
DEB="$(ls "$BUILD_DIR"/package/tandrel_*.deb)"
if command -v lintian >/dev/null 2>&1; then
  # Run as root (as in CI), lintian asks to be told that this is meant.
  lintian --fail-on error --allow-root "$DEB" >&2
else
  echo "lintian is not installed: the package was not checked" >&2
fi
echo "$DEB"
