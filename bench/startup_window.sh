#!/usr/bin/env bash
# The time from starting the installer under Wine (Xvfb, a warm Wine session)
# to its window on screen, in three settings of the server on 127.0.0.1:5001:
#   prompt     the demo server answers the manifest at once;
#   slow       the demo server waits 10 s before the manifest's headers;
#   silent     a host that takes the connection and never answers.
# Beside each: when the answer came (curl fetching the same manifest from the
# same server, in the same run) or, for the silent host, when the installer
# gave its verdict (the failure message), and the ratio window / peer.
# Under Wine a new program's start (about 0.2-0.4 s here) is in every figure.
#   bench/startup_window.sh [SETUP.exe]   (default out/setup.exe)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../scripts/lib.sh"
source "$here/../tests/e2e/lib.sh"
cd "$root"
choose_windows_build
# The product talks to 127.0.0.1:5001 (built in): one run at a time per machine.
exec 9>/tmp/lanjing-server-5001.lock && flock 9

exe_src=${1:-out/setup.exe} loader=wine exe_name=setup.exe
[ "$WIN_TEST_ARCH" = win64 ] && [ -z "${1:-}" ] && exe_src=out/setup-x64.exe loader=/usr/lib/wine/wine64 exe_name=setup-x64.exe
[ -f "$exe_src" ] || { echo "startup_window: installer not built ($exe_src)" >&2; exit 1; }
site=$win_build/site
work=$build/bench-startup-window
rm -rf "$work" && mkdir -p "$work"
start_xvfb || { echo "startup_window: no X display" >&2; exit 1; }
start_wine_session "$work/prefix" "$WIN_TEST_ARCH"
drive_c=$work/prefix/drive_c
mkdir -p "$drive_c/setup" && cp "$exe_src" "$drive_c/setup/$exe_name"

silent_pid=
stop_silent_host() { [ -n "$silent_pid" ] && kill "$silent_pid" 2>/dev/null; silent_pid=; }
trap 'stop_silent_host; cleanup' EXIT

now() { date +%s.%N; }
seconds_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }
box_of_the_installer() { window_of "$exe_name" "提示"; }

# measure LIMIT: starts the installer and prints "window_s verdict_s" (each
# "-" when it did not come within LIMIT seconds): when its main window was
# first visible, and when a message box (the failure) appeared. The
# installer is ended afterwards, whatever it showed.
measure() {
  local limit=$1 t0 window=- verdict=- end
  t0=$(now)
  (cd "$drive_c/setup" && $loader "C:\\setup\\$exe_name") >/dev/null 2>&1 &
  end=$((SECONDS + limit))
  while [ $SECONDS -lt "$end" ]; do
    [ "$window" = - ] && has_window "$exe_name" VIduva && window=$(seconds_since "$t0")
    [ "$verdict" = - ] && [ -n "$(box_of_the_installer)" ] && verdict=$(seconds_since "$t0")
    [ "$window" != - ] && { [ "$verdict" != - ] || [ "${2:-}" = window-only ]; } && break
    sleep 0.03
  done
  $loader taskkill /F /IM "$exe_name" >/dev/null 2>&1
  wait_until 10 bash -c "! xdotool search --class '$exe_name' >/dev/null 2>&1"
  echo "$window $verdict"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b <= 0) print "-"; else printf "%.2f", a / b }'; }

start_server >/dev/null || { echo "startup_window: demo server did not start" >&2; exit 1; }

measure 30 window-only >/dev/null  # the first start of a fresh prefix warms Wine's caches

# Half a second or less, where the machine's load shows: the median of five.
samples=
for _ in 1 2 3 4 5; do
  read -r window _ <<<"$(measure 30 window-only)"
  samples="$samples $window"
done
window=$(tr ' ' '\n' <<<"$samples" | grep -v '^-\?$' | sort -n | awk '{ v[NR] = $1 } END { print NR ? v[int((NR + 1) / 2)] : "-" }')
peer=$(curl -s -o /dev/null -w '%{time_total}' http://127.0.0.1:5001/vrk/azq.txt)
echo "prompt server: window after $window s (median of$samples); the manifest answers in $peer s (curl)"

server_rule /vrk/azq.txt headerdelay=10000
read -r window _ <<<"$(measure 40 window-only)"
peer=$(curl -s -o /dev/null -w '%{time_total}' http://127.0.0.1:5001/vrk/azq.txt)
echo "manifest after 10 s: window after $window s; the manifest answers in $peer s (curl); ratio $(ratio "$window" "$peer")"
server_rule /vrk/azq.txt ""

kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; server_pid=
python3 -c '
import socket, time
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 5001))
s.listen(64)
held = []
while True:
    held.append(s.accept()[0])  # taken, read by no one, never answered
' 9>&- &
silent_pid=$!
sleep 0.5
read -r window verdict <<<"$(measure 150)"
echo "silent host: window after $window s; the failure message after $verdict s; ratio $(ratio "$window" "$verdict")"
