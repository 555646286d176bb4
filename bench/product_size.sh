#!/usr/bin/env bash
# The size of the shipped program, the first download a user waits for,
# beside the same program before it was built for size and beside a minimal
# network installer made with a common installer toolkit.
#
#   bench/product_size.sh EXE
set -euo pipefail
exe=${1:?usage: bench/product_size.sh EXE}
[ -f "$exe" ] || { echo "no $exe: run scripts/build" >&2; exit 1; }
bytes=$(stat -c %s "$exe")

# Measured on the build of commit 7a0a8ba (-O3, no section collection): as
# linked, and after i686-w64-mingw32-strip.
before_linked=1742605
before_stripped=798734
# Measured on the build of commit 997f01b, which still carried the static
# libraries' unwind tables (.eh_frame, 62 KB).
before_unwind=471552
# A minimal network installer (download, INI file, shortcut) built with a
# common installer toolkit.
toolkit=164000
goal=$((512 * 1024))

row() {  # label, bytes
  awk -v label="$1" -v b="$2" -v now="$bytes" \
    'BEGIN { printf "  %-58s %9d bytes %8.1f KiB   shipped/this %.2f\n", label, b, b / 1024, now / b }'
}
echo "size: $exe"
row "shipped (stripped, -Os, unused sections dropped)" "$bytes"
row "before: as linked (unstripped, -O3)" "$before_linked"
row "before: stripped" "$before_stripped"
row "before the static libraries' unwind tables were dropped" "$before_unwind"
row "minimal toolkit-built network installer (164 KB)" "$toolkit"
row "goal" "$goal"
