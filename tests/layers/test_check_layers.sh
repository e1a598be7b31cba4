#!/usr/bin/env bash
# The layer check against faults planted in a copy of this tree's layout (its sources and
# CMakeLists.txt files, in a temporary folder): the clean copy passes, and each planted fault
# fails the check with a line that names it.
set -uo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
check="$src/scripts/check-layers.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# fresh_copy DIR: the layout of the tree, nothing else.
fresh_copy() {
  mkdir -p "$1"
  (cd "$src" && find client common updater \( -name '*.h' -o -name '*.cpp' -o -name CMakeLists.txt \
    -o -name features.list \) -print0 | tar -c --null -T -) | tar -x -C "$1"
}

# expect NAME WANT-FAIL PATTERN PLANT...: plants the fault in a fresh copy, runs the check on it.
expect() {
  local name=$1 want_fail=$2 pattern=$3
  shift 3
  local tree="$work/$name"
  fresh_copy "$tree"
  (cd "$tree" && eval "$*")
  local out rc
  out=$(bash "$check" "$tree" 2>&1)
  rc=$?
  if [ "$want_fail" = yes ] && { [ "$rc" = 0 ] || ! grep -qE -- "$pattern" <<<"$out"; }; then
    echo "FAIL $name: the check passed it or did not name it (exit $rc):"
    echo "$out" | sed 's/^/    /'
    failures=$((failures + 1))
  elif [ "$want_fail" = no ] && [ "$rc" != 0 ]; then
    echo "FAIL $name: the clean tree did not pass (exit $rc):"
    echo "$out" | sed 's/^/    /'
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

expect clean no '' true
# The same check through the environment instead of the argument.
out=$(TANDREL_LAYERS_ROOT="$work/clean" bash "$check" 2>&1) || {
  echo "FAIL clean through TANDREL_LAYERS_ROOT: $out"
  failures=$((failures + 1))
}

expect store-angle-include yes 'client/store/database\.cpp includes client/sms/tform3\.h' \
  'echo "#include <client/sms/tform3.h>" >> client/store/database.cpp'
expect feature-includes-feature yes 'client/mms/mmsmessage\.cpp includes client/fax/faxtask\.h' \
  'echo "#  include \"client/fax/faxtask.h\"" >> client/mms/mmsmessage.cpp'
expect shell-angle-include yes 'client/widgets/named\.cpp includes client/shell/windowhub\.h' \
  'echo "#include <client/shell/windowhub.h>" >> client/widgets/named.cpp'
expect link-on-next-line yes 'tandrel_contacts links tandrel_sms of another feature' \
  'printf "target_link_libraries(tandrel_contacts PUBLIC\n  tandrel_sms)\n" >> client/contacts/CMakeLists.txt'
expect base-links-feature yes 'tandrel_tasks links tandrel_voice, which stands above it' \
  'printf "target_link_libraries(tandrel_tasks\n  PRIVATE tandrel_voice)\n" >> client/tasks/CMakeLists.txt'
expect widgets-in-operations yes 'operations library tandrel_mms links QtWidgets' \
  'printf "target_link_libraries(tandrel_mms PRIVATE\n  Qt6::Widgets)\n" >> client/mms/CMakeLists.txt'
expect widgets-through-a-library yes 'operations library tandrel_fax links QtWidgets' \
  'echo "target_link_libraries(tandrel_fax PUBLIC tandrel_widgets)" >> client/fax/CMakeLists.txt'
expect unlisted-feature yes 'no include rule for client/campaign' \
  'mkdir client/campaign && echo "#include \"client/core/appcontext.h\"" > client/campaign/campaign.cpp'
expect listed-feature-missing yes 'names campaign, but there is no client/campaign' \
  'echo campaign >> client/features.list'

[ "$failures" = 0 ] && echo "the layer check caught every planted fault"
exit $((failures > 0))
