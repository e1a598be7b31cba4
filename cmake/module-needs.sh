#!/bin/sh
# module-needs.sh <module> <output>: writes, as linker options (-u <symbol>), every symbol of
# the program's own code (namespace tandrel) that a module of the program leaves undefined.
set -eu
nm -D --undefined-only "$1" | awk '$2 ~ /7tandrel/ { print "-u " $2 }' >"$2.new"
mv "$2.new" "$2"
