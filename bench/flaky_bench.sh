#!/usr/bin/env bash
# Flaky-network benchmark: writes the heavy product site into a bench-only
# folder, serves it with the demo server on a free loopback port, then runs
# flaky_bench (our download sequence against curl, 20 seeds).
#   bench/flaky_bench.sh NATIVE_BUILD_DIR [RUNS]
set -euo pipefail
build=$(cd "${1:?usage: flaky_bench.sh NATIVE_BUILD_DIR [RUNS]}" && pwd)
runs=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
bench=$build/bench/flaky_bench
server=${DEMO_SERVER:-$build/tools/demo-server}
[ -x "$bench" ] || { echo "flaky_bench not built in $build" >&2; exit 1; }
[ -x "$server" ] || { echo "demo-server not found (build target demo-server)" >&2; exit 1; }

site=$build/bench-flaky-site
work=$build/bench-flaky-work
mkdir -p "$site" "$work"
python3 "$here/../tools/make_site.py" "$site" --heavy >/dev/null

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$server" --root "$site" --host 127.0.0.1 --port "$port" >/dev/null 2>&1 &
server_pid=$!
trap 'kill $server_pid 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  curl -s -o /dev/null "http://127.0.0.1:$port/vrk/azq.txt" && break
  sleep 0.1
done

"$bench" "http://127.0.0.1:$port" "$site" "$work" "$runs"
