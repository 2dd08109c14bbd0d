#!/usr/bin/env bash
# Installs the library built in build/ (or BUILD_DIR) into a scratch prefix,
# builds the example caller in examples/ against the installed package
# (find_package(fastatus)), after checking that the installed headers are
# exactly the public ones of include/, and runs it on a new SQLite database made by the
# installed program: it lists, creates and reads back a status.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build_dir" --prefix "$scratch/prefix" >/dev/null
# The installed headers are the public ones and nothing from inside.
installed=$(cd "$scratch/prefix/include" && find . -type f | sort)
public=$(cd include && find . -type f -name '*.h' | sort)
if [ "$installed" != "$public" ]; then
  echo "installed headers differ from include/:" >&2
  diff <(echo "$public") <(echo "$installed") >&2 || true
  exit 1
fi
cmake -S examples -B "$scratch/example-build" -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null
cmake --build "$scratch/example-build" -j"$(nproc)" >/dev/null

database="$scratch/fastatus.db"
(cd "$scratch" && "$scratch/prefix/bin/fastatus" init --sample >/dev/null)
"$scratch/example-build/list_create_read" \
  "ConnectString={Provider=SQLite;Data Source=$database};LANGUAGE=CHS;UserID=1;DBMS Name=SQLite;DBMS Version=3"
