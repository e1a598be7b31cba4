#!/bin/sh
# module-needs.sh <module> <output>: writes, as linker options, every symbol of the program's own
# code (namespace tandrel) that a module of the program leaves undefined: -u makes the program carry
# it even where the program itself does not call it, --export-dynamic-symbol puts it in the
# program's dynamic symbol table for the module to find. Nothing else of the program is exported.
set -eu
nm -D --undefined-only "$1" | awk '$2 ~ /7tandrel/ { print "-u " $2; print "--export-dynamic-symbol=" $2 }' >"$2.new"
mv "$2.new" "$2"
