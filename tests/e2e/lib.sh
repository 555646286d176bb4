# Helpers for the black-box tests: they drive the real window with X mouse
# and keyboard events and read only what a user could see (screenshots,
# window titles, files on disk, exit codes).

# The places of the window they click and look at, checked against the form.
source "$(dirname "${BASH_SOURCE[0]}")/points.sh"

E2E_SHOTS=${E2E_SHOTS:-$root/out/screenshots}
mkdir -p "$E2E_SHOTS"

# wait_until SECONDS COMMAND...: polls COMMAND every 100 ms until it succeeds.
wait_until() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  while ! "$@" 2>/dev/null; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.1
  done
}

# The visible X window of a Windows program, by its executable's name (Wine
# sets the X class from it) and optionally a title.
window_of() {  # class [title]
  local ids id
  ids=$(xdotool search --onlyvisible --class "$1" 2>/dev/null) || return 1
  for id in $ids; do
    if [ -z "${2:-}" ] || [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$2" ]; then
      echo "$id"
      return 0
    fi
  done
  return 1
}
has_window() { [ -n "$(window_of "$@")" ]; }

# click WINDOW X Y: a real press and release at the window-relative point.
move_to() { xdotool mousemove --window "$1" "$2" "$3"; sleep 0.05; }
click() {
  move_to "$1" "$2" "$3"
  xdotool click 1
}

# shot NAME [WINDOW]: screenshot of the screen, or cropped to the window.
shot() {
  local file=$E2E_SHOTS/$1.png
  if [ -n "${2:-}" ]; then
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$2" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$file"
  else
    import -window root "$file"
  fi
  echo "$file"
}

# darkest FILE X Y W H: the lowest grey level (0-255) inside the rectangle.
darkest() {
  convert "$1" -crop "$4x$5+$2+$3" +repage -colorspace Gray -format "%[fx:int(minima*255)]" info:
}

# colour FILE X Y: "r,g,b" of one pixel.
colour() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}

# is_blue "r,g,b": the accent blue, not white or grey.
is_blue() {
  local r g b
  IFS=, read -r r g b <<<"$1"
  [ "$b" -gt 150 ] && [ "$r" -lt 120 ]
}

# The page the installer shows (0 quick install, 1 custom, 2 installing, 3
# finished), judged from the screen as a user sees it at 100 %.
page_is() {  # page number, judged from the screen as a user sees it
  local f
  f=$(shot probe "$(installer_window)") || return 1
  local banner button_left button_low
  banner=$(colour "$f" $BANNER_PROBE); button_left=$(colour "$f" $BUTTON_LEFT_PROBE)
  button_low=$(colour "$f" $BUTTON_LOW_PROBE)
  case $1 in
    0) ! is_blue "$banner" && is_blue "$button_left" && is_blue "$button_low" ;;
    1) is_blue "$banner" ;;
    2) ! is_blue "$banner" && ! is_blue "$button_left" && ! is_blue "$button_low" && ! is_blue "$(colour "$f" $RUN)" ;;
    3) ! is_blue "$banner" && ! is_blue "$button_left" && is_blue "$(colour "$f" $RUN)" ;;
  esac
}

# The installer's message boxes (caption 提示), answered as a user would.
message_box() { window_of "$exe_name" "提示"; }
has_message_box() { [ -n "$(message_box)" ]; }
no_message_box() { ! has_message_box; }
answer_box() {  # key: Return (OK) or Escape (Cancel)
  local box
  box=$(message_box) || return 1
  # Keys go to the X focus, which nothing moves without a window manager.
  xdotool windowfocus "$box" 2>/dev/null; sleep 0.2
  xdotool key "$1"
}
# The OK button of a one-button box sits centred at its foot. A click on a
# box that is not yet active may only activate it: press until it is gone.
click_box_ok() {
  local box WIDTH HEIGHT try
  for try in 1 2 3; do
    box=$(message_box) || return 0
    eval "$(xdotool getwindowgeometry --shell "$box" | grep -E '^(WIDTH|HEIGHT)=')"
    move_to "$box" $((WIDTH / 2)) $((HEIGHT - 22))
    sleep 0.2
    xdotool mousedown 1; sleep 0.1; xdotool mouseup 1
    wait_until 3 no_message_box && return 0
  done
  return 1
}

pass=0 fail=0
check() {  # description, then a command that must succeed
  local what=$1; shift
  if "$@"; then
    echo "PASS $what"
    pass=$((pass + 1))
  else
    echo "FAIL $what"
    fail=$((fail + 1))
  fi
}

# What both end-to-end runs share. They set work (their folder), site (the
# served folder), drive_c, loader and exe_name before calling these.

# start_server [SWITCHES...]: the demo server on 127.0.0.1:5001, logging to
# $work/server.log; extra arguments go to the server (--rule ...).
server_pid=
start_server() {
  out/demo-server --root "$site" --host 127.0.0.1 --port 5001 --log "$work/server.log" "$@" \
    >"$work/server.out" 2>&1 9>&- &
  server_pid=$!
  wait_until 10 curl -sf -o /dev/null http://127.0.0.1:5001/vrk/azq.txt
}

# server_rule PATH SWITCHES: a fault rule on the demo server; empty SWITCHES drop it.
server_rule() {
  curl -sf -G http://127.0.0.1:5001/__control/rule --data-urlencode "path=$1" \
    --data-urlencode "switches=$2" >/dev/null
}

# hold_work_area LEFT TOP RIGHT BOTTOM: the X screen's work area as a window
# manager with a taskbar announces it (_NET_WORKAREA), which Wine takes as
# the monitor's work area when its session starts. The X server forgets a
# property once its last client leaves, so a small client keeps it until
# release_work_area.
work_area_pid=
hold_work_area() {
  python3 - "$@" 9>&- <<'PY' &
import ctypes, sys, time
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                              ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
x.XFlush.argtypes = [ctypes.c_void_p]
display = x.XOpenDisplay(None)
if not display:
    sys.exit("no X display")
left, top, right, bottom = (int(v) for v in sys.argv[1:5])
area = (ctypes.c_long * 4)(left, top, right - left, bottom - top)  # x, y, width, height
x.XChangeProperty(display, x.XDefaultRootWindow(display), x.XInternAtom(display, b"_NET_WORKAREA", 0),
                  x.XInternAtom(display, b"CARDINAL", 0), 32, 0, area, 4)  # PropModeReplace
x.XFlush(display)
while True:
    time.sleep(3600)
PY
  work_area_pid=$!
  wait_until 5 bash -c 'xprop -root _NET_WORKAREA | grep -q CARDINAL'
}
release_work_area() {
  [ -n "$work_area_pid" ] && kill "$work_area_pid" 2>/dev/null
  work_area_pid=
}

# Ends only what the run started: its server, its Wine session, its Xvfb.
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  release_work_area
  stop_wine_session
  stop_xvfb
}

# run_installer TAG: starts it in the background; its exit code lands in $work/TAG.rc.
run_installer() {
  rm -f "$work/$1.rc"
  (cd "$drive_c/setup" && $loader "C:\\setup\\$exe_name"; echo $? >"$work/$1.rc") >/dev/null 2>&1 &
  wait_until 60 has_window "$exe_name"
}
installer_window() { window_of "$exe_name" VIduva; }
# The finished page, as a user sees it: its run button is blue, the
# quick-install button and the custom page's banner are not. NAME names the
# screenshot.
finished_page() {  # NAME
  local f
  f=$(shot "$1" "$(installer_window)") || return 1
  is_blue "$(colour "$f" $RUN)" && ! is_blue "$(colour "$f" $BUTTON_LEFT_PROBE)" &&
    ! is_blue "$(colour "$f" $BANNER_PROBE)"
}
exited_with() { [ -f "$work/$1.rc" ] && [ "$(cat "$work/$1.rc")" = "$2" ]; }
still_running() { [ ! -f "$work/$1.rc" ] && has_window "$exe_name"; }
