#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (libraries instrumented too) and runs each for a given
# time, then prints one line per target: runs, coverage (edges and features) and findings.
#   bash fuzz/run.sh [seconds per target, default 60] [target ...]
# Not part of the test command. Installs clang from the Debian packages only when it is missing.
# Crash inputs go to build-fuzz/findings/<target>/, the growing corpora to build-fuzz/corpus/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_splitreply fuzz_inifile fuzz_gbktext fuzz_versionnote fuzz_unpack fuzz_updatelist)
fi

if ! command -v clang++ >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get install -y --no-install-recommends clang
fi

build=build-fuzz
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTANDREL_FUZZ=ON -DTANDREL_TESTS=OFF -DTANDREL_BENCH=OFF
fi
cmake --build "$build" -j2 --target "${targets[@]}"

# A few seeds per target, so that each starts from inputs of the right shape.
seed() { # target name < bytes
  mkdir -p "$build/corpus/$1"
  cat > "$build/corpus/$1/$2"
}
printf '000|12.5|.1|.3|.2|.3|70|http://127.0.0.1/Service.asmx|1' | seed fuzz_splitreply reply
printf '[RunInfo]\r\nInfofilepath=http://127.0.0.1/update.ini\r\n; note\r\n[Common]\r\nupdate_version=1.0.0.0\r\n' \
  | seed fuzz_inifile settings
printf '[service]\nhost = 127.0.0.1:8080\n\n[a]\nx=1\n' | seed fuzz_inifile lf
printf '\xc4\xe3\xba\xc3 Tandrel \xb6\xcc\xd0\xc5' | seed fuzz_gbktext gbk
printf '\xe4\xbd\xa0\xe5\xa5\xbd' | seed fuzz_gbktext utf8
if [ -x build/updater/update ]; then seed fuzz_versionnote update < build/updater/update; fi
head -c 4096 /bin/true | seed fuzz_versionnote elf
python3 - "$build/corpus/fuzz_unpack" <<'PY'
import os, struct, sys, zlib
d = sys.argv[1]
os.makedirs(d, exist_ok=True)
# A first byte with the low bit clear: the rest is the packed file; set: the layout to compress.
for name, content, extra in (("small", b"hello", b""), ("padded", b"x" * 3000, b"pad")):
    trailer = b"[file1]\r\nfilesize=%d\r\n" % len(content)
    data = content + extra + trailer + struct.pack("<i", len(trailer))
    open(os.path.join(d, name), "wb").write(b"\x00" + zlib.compress(data))
    open(os.path.join(d, name + "-layout"), "wb").write(b"\x61" + data)
PY
printf '[common]\r\nupdate_version=4.5.1.0\r\n[readme.txt]\r\nlocaldir=\r\nloadurl=http://127.0.0.1/r.qdx\r\n[f.dll]\r\nlocaldir=data\\\r\nversion=1.0.0.1\r\nloadurl=http://127.0.0.1/f\r\n[x.txt]\r\nlocaldir=inside/\r\nloadurl=http://127.0.0.1/x\r\n' \
  | seed fuzz_updatelist list

printf '%-18s %12s %8s %8s %s\n' target runs cov ft findings
for t in "${targets[@]}"; do
  mkdir -p "$build/findings/$t" "$build/corpus/$t"
  log="$build/findings/$t.log"
  set +e
  "$build/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/findings/$t/" "$build/corpus/$t" > "$log" 2>&1
  set -e
  runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -Eo '[0-9]+$' | tail -1)
  cov=$(grep -Eo 'cov: [0-9]+' "$log" | tail -1 | grep -Eo '[0-9]+')
  ft=$(grep -Eo 'ft: [0-9]+' "$log" | tail -1 | grep -Eo '[0-9]+')
  findings=$(find "$build/findings/$t" -type f | wc -l)
  printf '%-18s %12s %8s %8s %s\n' "$t" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$findings"
done
