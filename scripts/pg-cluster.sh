#!/usr/bin/env bash
# A private PostgreSQL cluster for a test that stops and starts its own
# server (the shared one of with-postgres.sh must keep running):
#   pg-cluster.sh init DIR PORT    creates a cluster in DIR and starts it
#   pg-cluster.sh start DIR PORT   starts it again
#   pg-cluster.sh stop DIR         stops it at once, as a crash would
#   pg-cluster.sh remove DIR       stops it and removes DIR
# The server listens on 127.0.0.1:PORT; the user fastatus logs in with the
# random password that init writes to DIR/password (readable by its owner
# only), as with-postgres.sh does for the shared server.
# Exits 3 when the server binaries are missing.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 init|start|stop|remove DIR [PORT]" >&2; exit 2; }
action=$1
dir=$2
port=${3:-}

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$pg_bin" ] && [ -x "$pg_bin/initdb" ] || { echo "PostgreSQL server binaries not found" >&2; exit 3; }

as_server_user() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

start() {
  as_server_user "$pg_bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-h 127.0.0.1 -p $port -k $dir -c fsync=off" start >/dev/null
}

case $action in
  init)
    mkdir -p "$dir"
    (umask 077 && head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$dir/password")
    if [ "$(id -u)" -eq 0 ]; then
      cp "$dir/password" "$dir/pwfile" && chown postgres "$dir" "$dir/pwfile"
    else
      cp "$dir/password" "$dir/pwfile"
    fi
    as_server_user "$pg_bin/initdb" -D "$dir/data" -U fastatus --pwfile="$dir/pwfile" \
      --auth-host=scram-sha-256 --auth-local=trust -E UTF8 --locale=C.UTF-8 >/dev/null
    rm -f "$dir/pwfile"
    start
    ;;
  start) start ;;
  stop) as_server_user "$pg_bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null ;;
  remove)
    as_server_user "$pg_bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf "$dir"
    ;;
  *) echo "unknown action $action" >&2; exit 2 ;;
esac
