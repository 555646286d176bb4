#!/usr/bin/env bash
# The install timed against its limit, on a plain web server: the heavy
# product installed under Wine from Debian's nginx on 127.0.0.1:5001, unpaced
# and paced at 2 MiB/s per connection (nginx's limit_rate 2m). Beside it, the
# limit measured in the same run from the same server: curl fetching the same
# five files one after another, plus Info-ZIP unzip of the two archives
# natively.
#
# For each install: the time from the click to the finished page, its ratio
# to the limit, and the bytes nginx sent per byte needed (the five files and
# the manifest, from nginx's log). Each build installs twice: into a fresh
# folder, then over it (which also empties the old resources). The time is
# split by phase (each fetch beside curl's, each unpack beside unzip's, the
# refresh, the rest) from a bench build of the same program that writes the
# phases to a trace file (CMake option INSTALLER_PHASE_TRACE).
#
# With --keyed, the keyed program (built with the build's throwaway key,
# which signed the heavy site too) is installed beside the shipped one, fresh
# installs in turn, KEYED_RUNS (3) of each: the medians, and the time the
# signed list and the digests add.
#
#   bench/install_vs_limit.sh [--keyed KEYED.exe] SHIPPED.exe TRACED.exe [RATES]
#     RATES: nginx limit_rate values, 0 for none (default "0 2m")
# Figures go to stdout and build/bench-limit/figures.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../scripts/lib.sh"
source "$root/tests/e2e/lib.sh"
source "$root/tests/e2e/nginx_lib.sh"
# The program talks to 127.0.0.1:5001 (built in): a loopback of this run's
# own, or else one run at a time per machine (the lock below).
run_on_private_loopback "$here/$(basename "$0")" "$@"
cd "$root"
choose_windows_build
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
keyed= keyed_runs=${KEYED_RUNS:-3}
if [ "${1:-}" = --keyed ]; then
  [ -f "${2:-}" ] || { echo "no keyed program: ${2:-}" >&2; exit 2; }
  keyed=$(absolute "$2")
  shift 2
fi
[ -f "${1:-}" ] && [ -f "${2:-}" ] || { echo "usage: $0 [--keyed KEYED.exe] SHIPPED.exe TRACED.exe [RATES]" >&2; exit 2; }
shipped=$(absolute "$1") traced=$(absolute "$2")
rates=${3:-0 2m}
loader=wine exe_name=setup.exe
[ "$WIN_TEST_ARCH" = win64 ] && loader=/usr/lib/wine/wine64
site=$win_build/site-heavy
work=$build/bench-limit
[ -d "$site" ] || cmake --build "$win_build" --target site-heavy >/dev/null ||
  { echo "heavy site missing ($site)" >&2; exit 1; }
on_private_loopback || { exec 9>/tmp/lanjing-server-5001.lock && flock 9; }

rm -rf "$work" && mkdir -p "$work"
trap 'stop_nginx; cleanup' EXIT
trap 'exit 130' INT TERM HUP
start_xvfb || { echo "no X display" >&2; exit 1; }
start_wine_session "$work/prefix" "$WIN_TEST_ARCH"
drive_c=$work/prefix/drive_c
for build_name in shipped traced ${keyed:+keyed}; do
  mkdir -p "$drive_c/$build_name"
done
cp "$shipped" "$drive_c/shipped/$exe_name"
cp "$traced" "$drive_c/traced/$exe_name"
[ -z "$keyed" ] || cp "$keyed" "$drive_c/keyed/$exe_name"
stop_wine_session

QUICK="220 379"
files=(/vrk/shuju/yxtx.zip /vrk/shuju/libcurl.dll /vrk/shuju/HPSocket4C.dll /vrk/shuju/mhtp.zip
  /vrk/exe/zcx/PP_z.exe)
needed=$(stat -c %s "$site/vrk/azq.txt")
for f in "${files[@]}"; do needed=$((needed + $(stat -c %s "$site$f"))); done

now() { date +%s.%N; }
seconds_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
figure() { echo "$*" | tee -a "$work/figures"; }

# The limit: curl fetching the five files one after another (each file's
# time to $work/curl-RATE), then unzip of the two archives (to $work/unzip-RATE).
curl_fetches() {
  local rate=$1 f t0
  : >"$work/curl-$rate"
  for f in "${files[@]}"; do
    t0=$(now)
    curl -sf --noproxy '*' -o /dev/null "http://127.0.0.1:5001$f" || return 1
    echo "$(basename "$f") $(seconds_between "$t0" "$(now)")" >>"$work/curl-$rate"
  done
}
unzip_archives() {
  local rate=$1 a t0
  : >"$work/unzip-$rate"
  for a in yxtx mhtp; do
    rm -rf "$work/unzipped" && mkdir -p "$work/unzipped"
    t0=$(now)
    unzip -qq -o "$site/vrk/shuju/$a.zip" -d "$work/unzipped" >/dev/null 2>&1
    [ $? -le 1 ] || return 1  # 1: warnings only
    echo "$a.zip $(seconds_between "$t0" "$(now)")" >>"$work/unzip-$rate"
  done
  rm -rf "$work/unzipped"
}
sum_of() { awk '{ s += $2 } END { printf "%.2f", s }' "$1"; }
time_of() { awk -v n="$2" '$1 == n { print $2 }' "$1"; }

install_dir() { echo "$drive_c"/users/*/AppData/Roaming/LanJing; }
second_archive() { echo "$(install_dir)/Data/image/美化.zip"; }
forget_install() {
  rm -rf "$(install_dir)" "$drive_c/LanJing.ini"
  find -L "$drive_c/users" -name 'VIduva.lnk' -delete 2>/dev/null
}

# install_once BUILD TAG: a quick install with BUILD (shipped or traced);
# sets total_s (click to finished page), t_click and log_from (the first
# line of nginx's log that belongs to this install, its manifest included).
install_once() {
  local build_name=$1 tag=$2 w finished= seen=
  total_s= t_click=
  rm -f "$drive_c/lanjing-phase-trace.txt"
  start_wine_session "$work/prefix" "$WIN_TEST_ARCH"
  log_from=$(($(nginx_log_lines) + 1))
  (cd "$drive_c/$build_name" && $loader "C:\\$build_name\\$exe_name"; echo $? >"$work/$tag.rc") >/dev/null 2>&1 &
  wait_until 60 has_window "$exe_name" VIduva || { stop_wine_session; return 1; }
  w=$(installer_window) || { stop_wine_session; return 1; }
  sleep 1  # the window settles on its first page
  move_to "$w" $QUICK
  t_click=$(now)
  xdotool click 1
  echo "$t_click" >"$work/$tag.click"
  # The second archive arrives during the install and is deleted just
  # before the finished page shows.
  while [ $(($(date +%s) - ${t_click%.*})) -lt 300 ]; do
    if [ -e "$(second_archive)" ]; then
      seen=1
    elif [ -n "$seen" ]; then
      finished=$(now)
      break
    fi
    sleep 0.02
  done
  # Ending the session closes the installer's connections: whatever it left
  # running is in nginx's log after that.
  stop_wine_session
  wineserver -w >/dev/null 2>&1 || true
  sleep 0.5
  [ -f "$drive_c/lanjing-phase-trace.txt" ] && iconv -f GBK -t UTF-8 "$drive_c/lanjing-phase-trace.txt" >"$work/$tag.trace"
  awk -v from="$log_from" 'NR >= from' "$nginx_dir/access.log" >"$work/$tag.log"
  [ -n "$finished" ] && total_s=$(seconds_between "$t_click" "$finished")
  [ -n "$total_s" ]
}

# The phases of a traced install, one "label|seconds|events_s|paint_s|
# paint_calls" line each (the window's share: dispatching its events,
# painting its frames), and the rest of the time from the click to the
# finished page.
phases_of() {
  local tag=$1
  awk -v click="$t_click" -v total="$total_s" '
    { sub(/\r$/, ""); t = $1 / 1000; event = $2; name = $3 }
    event == "begin" { start[name] = t; if (name == "install") installStart = t; next }
    # The session may end before the install traced its own end.
    event != "end" || name == "install" { next }
    {
      seen[name]++
      if (name ~ /^(头像|美化)\.zip$/) label = (seen[name] == 1 ? "fetch " : "unpack ") name
      else if (name == "resource") label = "refresh"
      else if (name ~ /\.(dll|exe)$/) label = "fetch " name
      else label = "markers"
      spent[label] += t - start[name]
      events[label] += $4 / 1000; paint[label] += $5 / 1000; calls[label] += $6
      if (!(label in order)) { order[label] = ++n; labels[n] = label }
      sum += t - start[name]
    }
    END {
      printf "click-to-start|%.2f|0|0|0\n", installStart - click
      for (i = 1; i <= n; i++) {
        l = labels[i]
        printf "%s|%.2f|%.2f|%.2f|%d\n", l, spent[l], events[l], paint[l], calls[l]
      }
      printf "rest|%.2f|0|0|0\n", total - sum - (installStart - click)
    }' "$work/$tag.trace"
}

# For each fetch of the install: what nginx logged (method, status, bytes
# sent and how long it took), requests of the same file together.
server_view() {
  awk '{ split($4, p, "?"); n = split(p[1], parts, "/"); f = parts[n]
         printf "%s %s %s %s %.2fs; ", f, $3, $5, $6, $2 }' "$work/$1.log"
}

report_install() {  # rate build tag limit_s
  local rate=$1 build_name=$2 tag=$3 limit_s=$4 served
  served=$(awk '{ s += $6 } END { printf "%d", s }' "$work/$tag.log")
  figure "install rate=$rate build=$build_name run=$tag total_s=${total_s:-none} limit_s=$limit_s" \
    "ratio=$(awk -v a="${total_s:-0}" -v b="$limit_s" 'BEGIN { printf "%.3f", a / b }')" \
    "served=$served needed=$needed bytes_ratio=$(awk -v a="$served" -v b="$needed" 'BEGIN { printf "%.3f", a / b }')"
  echo "   nginx: $(server_view "$tag")"
  [ "$build_name" = traced ] || return 0
  local line=""
  while IFS='|' read -r label s events paint calls; do
    local peer=""
    case $label in
      "fetch 头像.zip") peer=" (curl $(time_of "$work/curl-$rate" yxtx.zip))" ;;
      "fetch 美化.zip") peer=" (curl $(time_of "$work/curl-$rate" mhtp.zip))" ;;
      "fetch libcurl.dll" | "fetch HPSocket4C.dll") peer=" (curl $(time_of "$work/curl-$rate" "${label#fetch }"))" ;;
      "fetch VIduva.exe") peer=" (curl $(time_of "$work/curl-$rate" PP_z.exe))" ;;
      "unpack 头像.zip") peer=" (unzip $(time_of "$work/unzip-$rate" yxtx.zip))" ;;
      "unpack 美化.zip") peer=" (unzip $(time_of "$work/unzip-$rate" mhtp.zip))" ;;
    esac
    [ "$calls" -gt 0 ] && peer+=" [window: events ${events}s, painting ${paint}s in $calls calls]"
    line+="$label ${s}s$peer; "
  done < <(phases_of "$tag")
  figure "phases rate=$rate run=$tag: $line"
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The keyed program beside the shipped one: fresh installs in turn, so a
# drift of the machine's pace falls on both alike. The keyed install must
# have fetched the signed list, or it checked nothing.
compare_keyed() {
  local rate=$1 i build_name tag plain=() checked=() lists=0
  for i in $(seq "$keyed_runs"); do
    for build_name in shipped keyed; do
      tag=$rate-$build_name-pair$i
      forget_install
      install_once "$build_name" "$tag" ||
        { echo "   the $build_name install ($i) did not reach the finished page"; return 1; }
      if [ "$build_name" = shipped ]; then plain+=("$total_s"); else checked+=("$total_s"); fi
      [ "$build_name" = keyed ] && grep -q " /vrk/sha256.txt.sig 200 " "$work/$tag.log" && lists=$((lists + 1))
    done
  done
  local a b
  a=$(median "${plain[@]}") b=$(median "${checked[@]}")
  figure "keyed rate=$rate runs=$keyed_runs shipped_s=$a keyed_s=$b added_s=$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", b - a }')" \
    "ratio=$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", b / a }') lists_fetched=$lists/$keyed_runs" \
    "shipped=${plain[*]} keyed=${checked[*]}"
}

for rate in $rates; do
  start_nginx "$work/nginx" "$site" 127.0.0.1 5001 "$rate" || exit 1
  what="unpaced"
  [ "$rate" = 0 ] || what="paced at $rate/s per connection"
  echo "== the heavy product from nginx, $what"
  curl_fetches "$rate" || { echo "curl could not fetch the product" >&2; exit 1; }
  unzip_archives "$rate" || { echo "unzip failed" >&2; exit 1; }
  curl_s=$(sum_of "$work/curl-$rate") unzip_s=$(sum_of "$work/unzip-$rate")
  limit_s=$(awk -v a="$curl_s" -v b="$unzip_s" 'BEGIN { printf "%.2f", a + b }')
  figure "limit rate=$rate limit_s=$limit_s curl_s=$curl_s unzip_s=$unzip_s"
  for build_name in shipped traced; do
    forget_install
    for run in fresh over; do
      tag=$rate-$build_name-$run
      install_once "$build_name" "$tag" || echo "   the $build_name install ($run) did not reach the finished page"
      report_install "$rate" "$build_name" "$tag" "$limit_s"
    done
  done
  [ -z "$keyed" ] || compare_keyed "$rate"
  stop_nginx
done
