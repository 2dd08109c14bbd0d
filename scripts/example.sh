#!/usr/bin/env bash
# Installs the library built in build/ (or BUILD_DIR) into a scratch prefix,
# builds the example caller in examples/ against the installed package
# (find_package(fastatus)), and runs it on a new SQLite database made by the
# installed program: it lists, creates and reads back a status.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build_dir" --prefix "$scratch/prefix" >/dev/null
cmake -S examples -B "$scratch/example-build" -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null
cmake --build "$scratch/example-build" -j"$(nproc)" >/dev/null

database="$scratch/fastatus.db"
(cd "$scratch" && "$scratch/prefix/bin/fastatus" init --sample >/dev/null)
"$scratch/example-build/list_create_read" \
  "ConnectString={Provider=SQLite;Data Source=$database};LANGUAGE=CHS;UserID=1;DBMS Name=SQLite;DBMS Version=3"
