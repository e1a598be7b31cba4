#!/usr/bin/env bash
# Checks the layers between folders: common/ stands on nothing of ours; the updater on common/
# only; below the features (core, store, service, sheets, numbers, tasks, widgets) nothing includes
# a feature or the shell; a feature includes no other feature; only the shell includes the shell.
# The libraries say the same: no feature library links another feature's, nothing below the
# features links a feature or the shell, and a feature's operations (its libraries not named _ui)
# reach no QtWidgets, directly or through a library of ours.
# The feature folders are the ones client/features.list names; a client folder that is neither a
# layer below them, the shell nor a listed feature has no rule and fails.
#
# Usage: check-layers.sh [TREE]   (or TANDREL_LAYERS_ROOT=TREE); the default is this checkout.
# Prints every offence and exits non-zero when there is one.
set -uo pipefail
root=${1:-${TANDREL_LAYERS_ROOT:-$(dirname "$0")/..}}
cd "$root" || {
  echo "no tree at $root"
  exit 2
}

base="core store service sheets numbers tasks widgets"
[ -f client/features.list ] || {
  echo "client/features.list is missing"
  exit 2
}
features=$(sed -e 's/#.*//' client/features.list | tr -s ' \t' '\n\n' | grep -v '^$')
fail=0

is_feature() {
  local f
  for f in $features; do [ "$f" = "$1" ] && return 0; done
  return 1
}

# allowed_for FOLDER: the folders (as include prefixes) a file in FOLDER may include.
allowed_for() {
  case "$1" in
    common) echo "common" ;;
    updater) echo "common updater" ;;
    client/store | client/service) echo "common $1" ;;
    client/core) echo "common client/core client/store client/service" ;;
    client/sheets) echo "common client/sheets" ;;
    client/widgets) echo "common client/core client/store client/service client/sheets client/tasks client/widgets" ;;
    client/numbers) echo "common client/core client/store client/service client/sheets client/widgets client/numbers" ;;
    client/tasks) echo "common client/core client/store client/service client/tasks" ;;
    client/shell) echo "common client" ;;
    client/*) is_feature "${1#client/}" \
      && echo "common client/core client/store client/service client/sheets client/widgets client/numbers client/tasks $1" ;;
  esac
}

for f in $features; do
  [ -d "client/$f" ] || {
    echo "client/features.list names $f, but there is no client/$f"
    fail=1
  }
done

# Every include of ours, quoted or in angle brackets: "FILE:INCLUDED".
includes() {
  grep -rHn --include='*.h' --include='*.cpp' -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$@" \
    | sed -E 's/^([^:]+):[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^">]+)[">].*/\1:\2/'
}
# Only paths that start in a folder of this tree are ours (<sys/stat.h> is not).
ours='^(client|common|updater|tools|tests|bench|fuzz)/'

for dir in common updater client/*/; do
  dir=${dir%/}
  allowed=$(allowed_for "$dir")
  [ -n "$allowed" ] || {
    echo "no include rule for $dir (a feature is named in client/features.list)"
    fail=1
    continue
  }
  while IFS= read -r line; do
    file=${line%%:*}
    inc=${line#*:}
    [[ "$inc" =~ $ours ]] || continue # a header beside the file, of a library, or generated
    ok=0
    for a in $allowed; do
      case "$inc" in "$a"/*) ok=1 ;; esac
    done
    if [ "$ok" = 0 ]; then
      echo "$file includes $inc"
      fail=1
    fi
  done < <(includes "$dir")
done

# Nothing outside the shell (and the tests and tools that drive the whole program) includes it.
while IFS= read -r line; do
  file=${line%%:*}
  inc=${line#*:}
  case "$file:$inc" in
    client/shell/*) ;;
    *:client/shell/*)
      echo "$file includes $inc"
      fail=1
      ;;
  esac
done < <(includes client common updater)

# The link graph. Every target_link_libraries call of a folder's CMakeLists.txt (however many
# lines it takes) as "FOLDER TARGET LIB...", and the libraries each folder defines as "FOLDER LIB".
cmake_calls() {
  perl -e '
    for my $file (@ARGV) {
      open(my $fh, "<", $file) or next;
      local $/;
      my $text = <$fh>;
      $text =~ s/#[^\n]*//g;
      (my $folder = $file) =~ s{/CMakeLists\.txt$}{};
      while ($text =~ /\b(target_link_libraries|add_library)\s*\(([^)]*)\)/g) {
        my ($call, $args) = ($1, $2);
        my @words = grep { $_ ne "" } split /\s+/, $args;
        if ($call eq "add_library") { print "lib $folder $words[0]\n"; }
        else { print "link $folder @words\n"; }
      }
    }' "$@"
}
calls=$(cmake_calls client/*/CMakeLists.txt common/CMakeLists.txt updater/CMakeLists.txt)

declare -A owner  # library -> folder that defines it
declare -A links  # library -> what it links (all its calls)
while read -r kind folder rest; do
  if [ "$kind" = lib ]; then
    owner[$rest]=$folder
  else
    target=${rest%% *}
    links[$target]="${links[$target]:-} ${rest#* }"
  fi
done <<<"$calls"

# Whether a library reaches QtWidgets through its links.
declare -A widgets_seen
reaches_widgets() {
  local lib=$1 dep
  [ -n "${widgets_seen[$lib]:-}" ] && { [ "${widgets_seen[$lib]}" = yes ]; return; }
  widgets_seen[$lib]=no
  for dep in ${links[$lib]:-}; do
    case "$dep" in
      Qt6::Widgets | Qt::Widgets | Qt5::Widgets)
        widgets_seen[$lib]=yes
        return 0
        ;;
    esac
    if [ -n "${owner[$dep]:-}" ] && reaches_widgets "$dep"; then
      widgets_seen[$lib]=yes
      return 0
    fi
  done
  return 1
}

while read -r kind folder target deps; do
  [ "$kind" = link ] || continue
  name=${folder#client/}
  for dep in $deps; do
    from=${owner[$dep]:-}
    [ -n "$from" ] || continue
    dname=${from#client/}
    if is_feature "$name" && is_feature "$dname" && [ "$dname" != "$name" ]; then
      echo "$folder/CMakeLists.txt: $target links $dep of another feature"
      fail=1
    elif [[ " $base " == *" $name "* ]] && { is_feature "$dname" || [ "$dname" = shell ]; }; then
      echo "$folder/CMakeLists.txt: $target links $dep, which stands above it"
      fail=1
    fi
  done
done <<<"$calls"

# A feature's operations never reach QtWidgets.
for lib in "${!owner[@]}"; do
  name=${owner[$lib]#client/}
  is_feature "$name" || continue
  case "$lib" in *_ui) continue ;; esac
  if reaches_widgets "$lib"; then
    echo "client/$name/CMakeLists.txt: the operations library $lib links QtWidgets"
    fail=1
  fi
done

[ "$fail" = 0 ] && echo "layers: every folder keeps to its layer"
exit "$fail"
