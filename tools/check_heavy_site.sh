#!/usr/bin/env bash
# Writes the heavy sample product twice and checks it: the same bytes both
# times, its sizes and listings (check_site.py --heavy, through Python's
# zipfile), and both archives read whole by Info-ZIP unzip.
#
#   check_heavy_site.sh PYTHON WORKDIR
set -euo pipefail
python=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
"$python" "$here/make_site.py" "$work/a" --heavy
"$python" "$here/make_site.py" "$work/b" --heavy
diff -r "$work/a" "$work/b"
"$python" "$here/check_site.py" "$work/a" --heavy
for archive in yxtx mhtp; do
  unzip -tqq "$work/a/vrk/shuju/$archive.zip"
done
rm -rf "$work"
