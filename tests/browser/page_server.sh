#!/usr/bin/env bash
# The pages of tests/browser/pages served on 127.0.0.1 for the Browser tests.
#   page_server.sh start STATE PORT   starts the server and writes its process id to STATE
#   page_server.sh stop STATE         stops it
set -euo pipefail
action=${1:?start or stop}
state=${2:?state file}
here=$(cd "$(dirname "$0")" && pwd)

stop() {
  [ -f "$state" ] || return 0
  kill "$(cat "$state")" 2>/dev/null || true
  rm -f "$state"
}

case "$action" in
  start)
    port=${3:?port}
    stop
    python3 -m http.server --bind 127.0.0.1 --directory "$here/pages" "$port" >/dev/null 2>&1 &
    echo $! > "$state"
    for _ in $(seq 100); do
      if python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null; then exit 0; fi
      sleep 0.1
    done
    echo "the page server did not start on port $port" >&2
    exit 1 ;;
  stop) stop ;;
  *) echo "start or stop" >&2; exit 2 ;;
esac
