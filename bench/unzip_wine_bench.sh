#!/usr/bin/env bash
# Unpacking under Wine (into a fresh folder, and again over what it made)
# beside Info-ZIP unzip natively, in the same run, and
# beside the floor of Wine's file calls (the same tree made with the bare
# calls from memory): how much of the gap to unzip is ours. The best of
# five runs each, into fresh folders.
#
#   bench/unzip_wine_bench.sh UNZIP_WINE_BENCH.exe ARCHIVE...
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../scripts/lib.sh"
choose_windows_build
exe=$1; shift
work=$build/bench-unzip-wine
loader=wine
[ "$WIN_TEST_ARCH" = win64 ] && loader=/usr/lib/wine/wine64
rm -rf "$work/c" && mkdir -p "$work/c"
start_wine_session "$work/prefix" "$WIN_TEST_ARCH"
trap stop_wine_session EXIT
status=0
for archive in "$@"; do
  best=
  for _ in 1 2 3; do
    rm -rf "$work/c/unzip" && mkdir -p "$work/c/unzip"
    t0=$(date +%s.%N)
    unzip -q -o "$archive" -d "$work/c/unzip" >/dev/null 2>&1 || true
    t=$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
    best=$(awk -v a="${best:-$t}" -v b="$t" 'BEGIN { print (b < a ? b : a) }')
  done
  rm -rf "$work/c/unzip"
  line=$($loader "$exe" "$(winepath -w "$work/c" 2>/dev/null)" "$(winepath -w "$archive" 2>/dev/null)" 2>/dev/null | tr -d '\r')
  ours=$(echo "$line" | sed -n 's/.* ours \([0-9.]*\) s.*/\1/p')
  if [ -z "$ours" ]; then
    echo "$(basename "$archive"): our unpack failed under Wine" >&2
    status=1
    continue
  fi
  entries=$(echo "$line" | sed -n 's/.* entries \([0-9]*\) .*/\1/p')
  floor=$(echo "$line" | sed -n 's/.* floor \([0-9.]*\) s.*/\1/p')
  over=$(echo "$line" | sed -n 's/.* over \([0-9.]*\) s.*/\1/p')
  awk -v n="$(basename "$archive")" -v e="$entries" -v o="$ours" -v v="$over" -v f="$floor" -v u="$best" \
    'BEGIN { printf "%-12s entries %5d   ours (Wine) %7.3f s, over itself %7.3f s   bare calls (Wine) %7.3f s   unzip %7.3f s   ours/bare %5.2f   ours/unzip %6.2f\n", n, e, o, v, f, u, o / f, o / u }'
done
exit $status
