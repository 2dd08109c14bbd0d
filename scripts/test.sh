#!/usr/bin/env bash
# Installs what is missing, builds with the tests, and runs every test
# against SQLite and a PostgreSQL server of its own (started on a free
# loopback port and stopped afterwards): first the plain build (build/),
# with the example caller of examples/ built against the library installed
# into a scratch prefix (scripts/example.sh) and the Debian package built
# and checked in build-package/ (scripts/package.sh), then the whole suite again
# built with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/), then a short fuzzing run that
# replays the fuzzers' regressions and fuzzes each target for FUZZ_SECONDS
# (5 unless set; 0 skips it). SANITIZE=0 runs the plain build only,
# SANITIZE=1 the sanitizer build only. Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# run_suite DIR [CMAKE_ARG...]: builds into DIR and runs the whole suite there.
run_suite() {
  local dir=$1
  shift
  BUILD_DIR=$dir scripts/build.sh -DFASTATUS_TESTS=ON "$@"
  scripts/with-postgres.sh ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" \
    "${ctest_args[@]}"
}

ctest_args=("$@")
sanitize=${SANITIZE:-both}
if [ "$sanitize" != 1 ]; then
  run_suite "${BUILD_DIR:-build}"
  # A caller built against the installed package.
  BUILD_DIR=${BUILD_DIR:-build} scripts/example.sh
  # The .deb: program, library, service unit, user and settings.
  scripts/package.sh
fi
if [ "$sanitize" != 0 ]; then
  export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  run_suite build-asan -DFASTATUS_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
fi
if [ "$sanitize" = both ] && [ "${FUZZ_SECONDS:-5}" != 0 ]; then
  scripts/fuzz.sh "${FUZZ_SECONDS:-5}"
fi
