#!/usr/bin/env bash
# Shows each of the four pages of the real Windows window under Wine and
# Xvfb, and saves a screenshot of it cropped to the window into this folder:
# page0-quick.png, page1-custom.png, page2-installing.png, page3-finished.png;
# then the quick-install page at 150 % and 200 % display scale, each in a Wine
# prefix of its own whose display setting (LogPixels) is 144 or 192:
# page0-quick-1.5x.png and page0-quick-2x.png.
#
#   docs/screenshots/take-screenshots.sh [WINDOWS_BUILD_DIR] [PRODUCT_NAME]
#
# WINDOWS_BUILD_DIR is a Windows build holding tools/ui_screenshot_pages.exe
# (default: the one this machine runs, build/win32 or build/win64);
# PRODUCT_NAME is the window title (default VIduva).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib.sh"
choose_windows_build
win=${1:-$win_build}
title=${2:-VIduva}
program=$win/tools/ui_screenshot_pages.exe
[ -f "$program" ] || { echo "no $program: build the target ui_screenshot_pages" >&2; exit 1; }
arch=win32 loader=wine
if [ -f "$win/CMakeCache.txt" ] && grep -q "x86_64-w64-mingw32" "$win/CMakeCache.txt"; then
  arch=win64 loader=/usr/lib/wine/wine64
fi

# Xvfb first: the prefix must be booted with a display, or Wine's desktop
# process stalls every program for seconds. The screen holds the 2x window.
XVFB_SCREEN=${XVFB_SCREEN:-1920x1200x24} start_xvfb
# A compositing manager, so the layered window's per-pixel alpha (the soft
# shadow, the rounded corners) is blended as a Windows desktop does; without
# one the X server shows the translucent band as black.
compositor=""
if command -v xcompmgr >/dev/null; then
  xcompmgr >/dev/null 2>&1 &
  compositor=$!
  sleep 0.5
fi

# take PAGE FILE: shows the page and saves the window's screenshot.
take() {
  $loader "$program" "$1" 8 >/dev/null 2>&1 </dev/null &
  local pid=$! id=""
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1) && [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || { echo "the window did not appear for page $1" >&2; wait "$pid" || true; exit 1; }
  sleep 1.5  # let the first frame and the backdrop settle
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$here/$2"
  echo "$here/$2 (${WIDTH}x${HEIGHT})"
  wait "$pid" || true
}

start_wine_session "$win/wineprefix" "$arch"
DISPLAY=$DISPLAY $loader wineboot -u >/dev/null 2>&1 </dev/null || true
names=(page0-quick page1-custom page2-installing page3-finished)
for page in 0 1 2 3; do
  take "$page" "${names[$page]}.png"
done
stop_wine_session

for scale in 144:1.5x 192:2x; do
  start_wine_session "$win/wineprefix-dpi${scale%%:*}" "$arch"
  set_wine_dpi "${scale%%:*}" "$arch"
  take 0 "page0-quick-${scale##*:}.png"
  stop_wine_session
done
[ -n "$compositor" ] && kill "$compositor" 2>/dev/null || true
stop_xvfb
