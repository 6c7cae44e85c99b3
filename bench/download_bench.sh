#!/usr/bin/env bash
# Download benchmark (run by hand after ./run build): a file of SIZE bytes
# (512 MiB by default) from storesim's primary file server on loopback,
# fetched by the engine under Wine, by a bare WinINet loop under Wine that
# writes nothing and by the same loop writing to a file, and by curl natively
# into /dev/null. RUNS runs (5 by default), each program of a run started
# on its own after `sync`; the medians of the runs close the report.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"
SIZE="${1:-536870912}"
RUNS="${2:-5}"
export WINEPREFIX="$BUILD/wine-test" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

LOG="$(mktemp)"
"$BUILD/host/storesim/storesim" --state "$BUILD/storesim-state" >"$LOG" 2>&1 &
SIM=$!
OUT="$(mktemp -d)"
trap 'kill $SIM 2>/dev/null; wait $SIM 2>/dev/null; rm -rf "$OUT" "$LOG"' EXIT
until grep -q '^storesim ready' "$LOG"; do sleep 0.1; done
PORT="$(sed -n 's/.* files1=\([0-9]*\).*/\1/p' "$LOG")"
URL="http://localhost:$PORT/sendfile.php?id=test-$SIZE"

# Each program of each run in a program start of its own, after the page
# cache's dirty pages are written out, so that none pays for the writes of
# the one before.
for ((run = 0; run < RUNS; run++)); do
  for only in bare engine write; do
    sync
    /usr/lib/wine/wine64 "$BUILD/win/bench/win/download_bench.exe" "$URL" "Z:${OUT//\//\\}" "$SIZE" 1 "$only" |
      tee -a "$OUT/runs.txt"
  done
done
for ((run = 0; run < RUNS; run++)); do
  TIMEFORMAT='%R %U %S'
  { time curl -s -o /dev/null "$URL"; } 2>"$OUT/curl.time"
  read -r wall user sys <"$OUT/curl.time"
  awk -v b="$SIZE" -v w="$wall" -v u="$user" -v s="$sys" \
    'BEGIN { printf "%-12s %12d bytes %8.2f s %8.1f MB/s %8.2f s CPU\n", "curl", b, w, b / 1048576 / w, u + s }' |
    tee -a "$OUT/runs.txt"
done

# Medians of wall time, MB/s and CPU per program, and the engine's speed
# relative to the two loops from the median wall times. A run whose engine
# did not reach "Completed" counts 0 bytes and shows here as 0 MB/s.
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
column() { grep "^$1  " "$OUT/runs.txt" | awk -v back="$2" '{ print $(NF - back) }' | median; }
echo "medians of $RUNS runs:"
for name in "bare loop" "loop+write" "engine" "curl"; do
  printf '%-12s %8.2f s %8.1f MB/s %8.2f s CPU\n' "$name" "$(column "$name" 6)" "$(column "$name" 4)" \
    "$(column "$name" 2)"
done
awk -v bare="$(column "bare loop" 6)" -v written="$(column "loop+write" 6)" -v engine="$(column engine 6)" \
  'BEGIN { printf "engine / bare loop speed: %.2f, engine / loop+write speed: %.2f\n", bare / engine, written / engine }'
