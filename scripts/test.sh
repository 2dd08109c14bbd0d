#!/usr/bin/env bash
# Installs what is missing, builds with the tests, and runs every test
# against SQLite and a PostgreSQL server of its own (started on a free
# loopback port and stopped afterwards). Extra arguments go to ctest.
# SANITIZE=1 builds into build-asan/ with AddressSanitizer and
# UndefinedBehaviorSanitizer instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
if [ "${SANITIZE:-0}" = 1 ]; then
  export BUILD_DIR=build-asan
  export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  scripts/build.sh -DFASTATUS_TESTS=ON -DFASTATUS_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
else
  export BUILD_DIR=${BUILD_DIR:-build}
  scripts/build.sh -DFASTATUS_TESTS=ON
fi
scripts/with-postgres.sh ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" "$@"
