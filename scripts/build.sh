#!/usr/bin/env bash
# Configures and builds into build/ (or the folder given in BUILD_DIR).
# Extra arguments go to cmake's configure step. Without -DFASTATUS_TESTS=...
# among them only what running fastatus needs is built (the program, its
# message catalogues, the page it serves); scripts/test.sh asks for the
# tests.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
args=("$@")
case " $* " in
  *" -DFASTATUS_TESTS="*) ;;
  *) args=(-DFASTATUS_TESTS=OFF "${args[@]}") ;;
esac
cmake -S . -B "$build_dir" "${args[@]}" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
