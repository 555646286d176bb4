# Debian's nginx as a plain static web server, the way a vendor would serve
# the product: no fault switches, nothing but a folder and, when asked, a
# pace per connection. Sourced by the end-to-end run on nginx and by the
# benchmark of the install against its limit.
#
#   start_nginx DIR SITE ADDRESS PORT [RATE]   RATE as nginx writes it (2m)
#   stop_nginx                                 ends the nginx this shell started
#   nginx_bytes_sent [FROM_LINE]               body bytes sent, summed over the
#                                              log from that line (1: all)
#   nginx_log_lines                            lines logged so far
#
# Every request is logged to DIR/access.log as
#   MSEC REQUEST_TIME METHOD URI STATUS BODY_BYTES_SENT
# MSEC is when the request ended (Unix time, milliseconds as a fraction) and
# REQUEST_TIME how long it took, so each request's span is known.

nginx_dir= nginx_pid=

# Runs the calling script again in a network namespace of its own with its
# own loopback, where the program's built-in 127.0.0.1:5001 is this run's
# alone (a test server someone started there is not seen, nor are we by
# it). X and wineserver talk through files in /tmp, which the namespace
# shares. Returns (and the script goes on as it is) where the machine
# cannot make one; the caller then takes the port's lock.
#   run_on_private_loopback "$0" "$@"
run_on_private_loopback() {
  [ -n "${LANJING_PRIVATE_LOOPBACK:-}" ] && return 0
  command -v unshare >/dev/null && command -v ip >/dev/null || return 0
  unshare -n true 2>/dev/null || return 0
  LANJING_PRIVATE_LOOPBACK=1 exec unshare -n bash -c 'ip link set lo up && exec "$@"' bash "$@"
}
on_private_loopback() { [ -n "${LANJING_PRIVATE_LOOPBACK:-}" ]; }

start_nginx() {
  local dir=$1 site=$2 address=$3 port=$4 rate=${5:-0}
  command -v nginx >/dev/null || { echo "nginx is not installed: run scripts/setup" >&2; return 1; }
  stop_nginx
  # The caller holds the port's lock; a server someone started without it
  # (a test run of its own) is waited for, a few minutes at most.
  local waited=0
  while port_listened_on "$address" "$port" && [ $waited -lt 300 ]; do
    [ $waited = 0 ] && echo "waiting for another server to leave $address:$port" >&2
    sleep 1
    waited=$((waited + 1))
  done
  nginx_dir=$dir
  mkdir -p "$dir/temp"
  : >"$dir/access.log"
  cat >"$dir/nginx.conf" <<EOF
daemon off;
master_process off;
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/error.log warn;
events { worker_connections 64; }
http {
  log_format bytes '\$msec \$request_time \$request_method \$request_uri \$status \$body_bytes_sent';
  access_log $dir/access.log bytes;
  client_body_temp_path $dir/temp/body;
  proxy_temp_path $dir/temp/proxy;
  fastcgi_temp_path $dir/temp/fastcgi;
  uwsgi_temp_path $dir/temp/uwsgi;
  scgi_temp_path $dir/temp/scgi;
  include /etc/nginx/mime.types;
  default_type application/octet-stream;
  sendfile on;
  keepalive_timeout 65;
  server {
    listen $address:$port;
    root $site;
    limit_rate $rate;
  }
}
EOF
  # master_process off: the one process serves, so its pid is the one to end;
  # and it ends with this shell even when the shell is killed outright.
  # Not with fd 9, the end-to-end runs' server lock.
  local with_parent=()
  setpriv --pdeathsig TERM true 2>/dev/null && with_parent=(setpriv --pdeathsig TERM)
  "${with_parent[@]}" nginx -e "$dir/error.log" -p "$dir" -c "$dir/nginx.conf" >"$dir/nginx.out" 2>&1 </dev/null 9>&- &
  nginx_pid=$!
  # Another server on the port would answer too: wait until the listening
  # socket is ours.
  local _
  for _ in $(seq 100); do
    kill -0 "$nginx_pid" 2>/dev/null || break
    nginx_listens "$address" "$port" && curl -sI --noproxy '*' -o /dev/null "http://$address:$port/" && return 0
    sleep 0.1
  done
  echo "nginx did not start: $(cat "$dir/error.log" "$dir/nginx.out" 2>/dev/null)" >&2
  stop_nginx
  return 1
}

# The inodes of the sockets listening on ADDRESS:PORT (or on every address
# at that port), from /proc/net/tcp: "0100007F:1389" is 127.0.0.1:5001 and
# state 0A is LISTEN.
listening_inodes() {  # ADDRESS PORT
  local a b c d
  IFS=. read -r a b c d <<<"$1"
  awk -v mine="$(printf '%02X%02X%02X%02X:%04X' "$d" "$c" "$b" "$a" "$2")" \
    -v any="$(printf '00000000:%04X' "$2")" '$4 == "0A" && ($2 == mine || $2 == any) { print $10 }' /proc/net/tcp
}
port_listened_on() { [ -n "$(listening_inodes "$1" "$2")" ]; }

# True when the nginx this shell started holds the listening socket.
nginx_listens() {  # ADDRESS PORT
  local inode
  for inode in $(listening_inodes "$1" "$2"); do
    ls -l "/proc/$nginx_pid/fd" 2>/dev/null | grep -q "socket:\[$inode\]" && return 0
  done
  return 1
}

stop_nginx() {
  [ -n "$nginx_pid" ] || return 0
  kill "$nginx_pid" 2>/dev/null
  local _
  for _ in $(seq 50); do
    kill -0 "$nginx_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$nginx_pid" 2>/dev/null
  wait "$nginx_pid" 2>/dev/null
  nginx_pid=
}

nginx_log_lines() { wc -l <"$nginx_dir/access.log"; }

nginx_bytes_sent() {
  awk -v from="${1:-1}" 'NR >= from { sum += $6 } END { printf "%d\n", sum }' "$nginx_dir/access.log"
}
