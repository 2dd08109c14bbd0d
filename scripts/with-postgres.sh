#!/usr/bin/env bash
# Runs a command with a PostgreSQL server of its own: a new cluster in a
# temporary folder, listening on a free loopback port, stopped and removed
# when the command ends. The command finds the server through
# FASTATUS_PG_HOST, FASTATUS_PG_PORT, FASTATUS_PG_USER and FASTATUS_PG_PASSWORD.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARG...]" >&2; exit 2; }

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$pg_bin/initdb" ] || { echo "PostgreSQL server binaries not found; run scripts/install-deps.sh" >&2; exit 1; }

as_server_user() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

# A port in the dynamic range that nothing on loopback answers on.
free_port() {
  local p
  for _ in $(seq 1 50); do
    p=$((20000 + RANDOM % 20000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return; fi
  done
  echo "no free port found" >&2; return 1
}

data_dir=$(mktemp -d /tmp/fastatus-pg.XXXXXX)
[ "$(id -u)" -eq 0 ] && chown postgres "$data_dir"
port=${FASTATUS_PG_PORT:-$(free_port)}
password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
pwfile="$data_dir/pw"
echo "$password" > "$pwfile"
[ "$(id -u)" -eq 0 ] && chown postgres "$pwfile"

stop_server() {
  as_server_user "$pg_bin/pg_ctl" -D "$data_dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$data_dir"
}
trap stop_server EXIT

as_server_user "$pg_bin/initdb" -D "$data_dir/data" -U fastatus --pwfile="$pwfile" \
  --auth-host=scram-sha-256 --auth-local=trust -E UTF8 --locale=C.UTF-8 >/dev/null
as_server_user "$pg_bin/pg_ctl" -D "$data_dir/data" -l "$data_dir/server.log" -w \
  -o "-h 127.0.0.1 -p $port -k $data_dir -c fsync=off -c max_connections=200" start >/dev/null

export FASTATUS_PG_HOST=127.0.0.1 FASTATUS_PG_PORT=$port FASTATUS_PG_USER=fastatus
export FASTATUS_PG_PASSWORD=$password
# How a test restarts the server (fast: sessions ended, then up again).
export FASTATUS_PG_RESTART="$([ "$(id -u)" -eq 0 ] && echo "runuser -u postgres --") \
$pg_bin/pg_ctl -D $data_dir/data -l $data_dir/server.log -m fast -w restart"
set +e
"$@"
status=$?
set -e
exit $status
