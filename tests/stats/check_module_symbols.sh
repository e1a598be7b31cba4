#!/usr/bin/env bash
# Checks that every symbol a module of the client leaves undefined is defined by the client or by a
# library the module or the client loads: a symbol missing there would make the module fail to
# open (and the page it carries fail to appear) only when a user first opens it.
#   check_module_symbols.sh <program> <module>
set -euo pipefail
PROGRAM="$1"
MODULE="$2"
libraries() { ldd "$1" | awk '$3 ~ /^\// { print $3 }'; }
defined="$(mktemp)"
trap 'rm -f "$defined"' EXIT
{
  nm -D --defined-only "$PROGRAM"
  for lib in $(libraries "$PROGRAM") $(libraries "$MODULE"); do nm -D --defined-only "$lib"; done
} | awk '{ sub(/@.*/, "", $3); print $3 }' | sort -u >"$defined"
missing="$(nm -D --undefined-only "$MODULE" | awk '$1 == "U" { sub(/@.*/, "", $2); print $2 }' | sort -u |
  comm -23 - "$defined")"
if [ -n "$missing" ]; then
  echo "FAIL: $(basename "$MODULE") needs symbols $(basename "$PROGRAM") does not have:" >&2
  echo "$missing" | c++filt >&2
  exit 1
fi
echo "every symbol $(basename "$MODULE") takes from outside is there"
