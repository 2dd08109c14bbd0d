#!/usr/bin/env bash
# Runs one long random sequence of usage-status writer calls on a fresh
# database and holds every call against the in-memory model of the tree:
#
#   scripts/model.sh --engine sqlite|postgresql --seed S --calls N
#
# sqlite-odbc and postgresql-odbc reach the same engines through ODBC
# instead of the native providers. Builds fastatus_model into build/ (or
# the folder given in BUILD_DIR) when it is missing or out of date,
# installing what the build needs first; a PostgreSQL run gets a server of
# its own (scripts/with-postgres.sh). Exits with the program's status: 0 no
# divergence, 1 divergence (printed), 2 bad usage, 3 database failure.
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: $0 --engine sqlite|postgresql|sqlite-odbc|postgresql-odbc --seed S --calls N"

engine=
args=("$@")
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) echo "$usage"; exit 0 ;;
    --engine) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }; engine=$2; shift 2 ;;
    --seed|--calls) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }; shift 2 ;;
    *) echo "unknown argument: $1" >&2; echo "$usage" >&2; exit 2 ;;
  esac
done
case "$engine" in
  sqlite|postgresql|sqlite-odbc|postgresql-odbc) ;;
  *) echo "$usage" >&2; exit 2 ;;
esac

scripts/install-deps.sh

build_dir=${BUILD_DIR:-build}
# A folder configured already keeps its settings; only a new one is set up.
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$build_dir" -DFASTATUS_TESTS=ON >/dev/null
fi
cmake --build "$build_dir" --target fastatus_model -j"$(nproc)" >/dev/null

if [ "${engine%-odbc}" = postgresql ]; then
  exec scripts/with-postgres.sh "$build_dir/fastatus_model" "${args[@]}"
fi
exec "$build_dir/fastatus_model" "${args[@]}"
