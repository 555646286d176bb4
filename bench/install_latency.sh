#!/usr/bin/env bash
# The window's answering through a heavy install under Wine: the heavy
# product served at 1.5 MiB/s, then with 3 s before each file's headers.
# For each: the longest stall, the count over 100 ms and the total time from
# the click to the finished page, beside curl fetching the same five files
# from the same server with the same throttle (what the network alone takes).
# No screenshots are taken, so the X server costs Wine no time.
#   bench/install_latency.sh [INSTALLER.exe]   (default out/setup.exe)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${BUILD_ROOT:-$root/build}
exe=${1:-}
[ -n "$exe" ] && exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")

LATENCY_EXE=$exe LATENCY_SHOTS=0 LATENCY_PEER=1 "$root/tests/e2e/run-latency" >"$build/bench-latency.log" 2>&1
figures=$build/e2e-latency/figures
[ -f "$figures" ] || { cat "$build/bench-latency.log"; echo "install_latency: no figures" >&2; exit 1; }
grep -E '^   ' "$build/bench-latency.log" | grep -E 'stalls over'
for run in throttled headers; do
  line=$(grep "^latency_figure run=$run " "$figures") || continue
  peer=$(grep "^latency_peer run=$run " "$figures" | sed -E 's/.*curl_s=//')
  awk -v run="$run" -v peer="$peer" '{
    for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
    what = run == "throttled" ? "heavy product at 1.5 MiB/s" : "heavy product, 3 s before each file'"'"'s headers"
    printf "%s: install %s s (click to finished page), curl %s s for the same files, ratio %.2f; longest stall %s ms, %s over 100 ms (goal: <= 100 ms, 0 over)\n",
      what, v["total_s"], peer, (peer > 0 ? v["total_s"] / peer : 0), v["longest_stall_ms"], v["over_100ms"] }' <<<"$line"
done
