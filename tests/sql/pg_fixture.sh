#!/usr/bin/env bash
# A private PostgreSQL server for the tests, on a Unix socket only.
#   pg_fixture.sh start STATE   makes a private folder, a cluster whose one
#                               role is `kova` with a random password
#                               (scram-sha-256), starts the server and
#                               writes the folder's name to STATE
#   pg_fixture.sh stop STATE    stops the server (fast) and removes the folder
# The server runs as `postgres` when we are root (initdb refuses root). The
# folder holds the socket, the data, the log and `password` (mode 0600).
set -euo pipefail
action=${1:?start or stop}
state=${2:?state file}

as_server() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

bin_folder() {
  local d
  d=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  [ -n "$d" ] && [ -x "$d/initdb" ] || { echo "no PostgreSQL server binaries in /usr/lib/postgresql" >&2; exit 1; }
  echo "$d"
}

stop() {
  [ -f "$state" ] || return 0
  local dir
  dir=$(cat "$state")
  case "$dir" in /tmp/kova_pg.*) ;; *) echo "not a fixture folder: $dir" >&2; rm -f "$state"; return 1 ;; esac
  if [ -d "$dir/data" ]; then
    as_server "$(bin_folder)/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir" "$state"
}

start() {
  stop || true
  local bin dir
  bin=$(bin_folder)
  dir=$(mktemp -d /tmp/kova_pg.XXXXXXXX)
  chmod 0700 "$dir"
  echo "$dir" > "$state"
  trap 'stop' ERR
  umask 077
  # Letters and digits only: it goes through initdb's password file unchanged.
  head -c 64 /dev/urandom | od -An -tx1 | tr -d ' \n' | head -c 32 > "$dir/password"
  if [ "$(id -u)" -eq 0 ]; then chown -R postgres "$dir"; fi
  as_server "$bin/initdb" -D "$dir/data" -U kova -A scram-sha-256 --pwfile="$dir/password" \
    -E UTF8 --locale=C >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; false; }
  as_server "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start \
    -o "-k $dir -c listen_addresses=''" >/dev/null || { cat "$dir/server.log" >&2; false; }
  trap - ERR
}

case "$action" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop STATE" >&2; exit 2 ;;
esac
