#!/usr/bin/env bash
# Download benchmark (run by hand after ./run build): a file of SIZE bytes
# (512 MiB by default) from storesim's primary file server on loopback,
# fetched by the engine under Wine, by a bare WinINet loop under Wine that
# writes nothing and by the same loop writing to a file, and by curl natively
# into /dev/null.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"
SIZE="${1:-536870912}"
RUNS="${2:-1}"
export WINEPREFIX="$BUILD/wine-test" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

LOG="$(mktemp)"
"$BUILD/host/storesim/storesim" --state "$BUILD/storesim-state" >"$LOG" 2>&1 &
SIM=$!
OUT="$(mktemp -d)"
trap 'kill $SIM 2>/dev/null; wait $SIM 2>/dev/null; rm -rf "$OUT" "$LOG"' EXIT
until grep -q '^storesim ready' "$LOG"; do sleep 0.1; done
PORT="$(sed -n 's/.* files1=\([0-9]*\).*/\1/p' "$LOG")"
URL="http://localhost:$PORT/sendfile.php?id=test-$SIZE"

# One run per program start, each after the page cache's dirty pages are
# written out, so that no run pays for the writes of the one before.
for ((run = 0; run < RUNS; run++)); do
  sync
  /usr/lib/wine/wine64 "$BUILD/win/bench/win/download_bench.exe" "$URL" "Z:${OUT//\//\\}" "$SIZE" 1
done
for ((run = 0; run < RUNS; run++)); do
  TIMEFORMAT='%R %U %S'
  { time curl -s -o /dev/null "$URL"; } 2>"$OUT/curl.time"
  read -r wall user sys <"$OUT/curl.time"
  awk -v b="$SIZE" -v w="$wall" -v u="$user" -v s="$sys" \
    'BEGIN { printf "%-12s %12d bytes %8.2f s %8.1f MB/s %8.2f s CPU\n", "curl", b, w, b / 1048576 / w, u + s }'
done
