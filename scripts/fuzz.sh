#!/usr/bin/env bash
# Builds the libFuzzer targets into build-fuzz/ (or BUILD_DIR) with
# AddressSanitizer and UndefinedBehaviorSanitizer, replays the inputs of
# earlier crashes in fuzz/regressions/<target>/, then fuzzes each target for
# SECONDS seconds (default 60) on a copy of its seed corpus, so the
# repository's corpus does not grow. Exits non-zero when any target crashes;
# new crash inputs are kept in <build dir>/artifacts/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: $0 [SECONDS]" >&2
  exit 2
fi

scripts/install-deps.sh

build_dir=${BUILD_DIR:-build-fuzz}
targets=(DescriptorParserFuzzer LocalizeTextFuzzer VariantConversionFuzzer CodeTreeTextFuzzer
  CallDescriptorFuzzer)
# The library is instrumented for coverage as well; the fuzz targets link
# libFuzzer itself. Library assertions catch out-of-range container use.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
flags+=" -fno-omit-frame-pointer -D_GLIBCXX_ASSERTIONS"
cmake -S . -B "$build_dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$flags" -DFASTATUS_FUZZ=ON -DFASTATUS_TESTS=OFF \
  -DFASTATUS_BENCHMARKS=OFF >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target fastatus_catalogues "${targets[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=()
summary=()

for target in "${targets[@]}"; do
  binary="$build_dir/$target"
  artifacts="$PWD/$build_dir/artifacts/$target"
  mkdir -p "$artifacts" "$work/$target"
  log="$work/$target.log"

  # Inputs that crashed once must keep passing.
  regressions=(fuzz/regressions/"$target"/*)
  if [ -e "${regressions[0]}" ]; then
    echo "== $target: replaying ${#regressions[@]} regression input(s)"
    for input in "${regressions[@]}"; do
      if ! "$binary" -runs=1 "$input" >"$log" 2>&1; then
        tail -n 40 "$log"
        echo "!! $target crashes on regression input $input"
        failed+=("$target (regression $input)")
      fi
    done
  fi

  echo "== $target: fuzzing for $seconds s"
  cp -R "fuzz/corpus/$target/." "$work/$target/"
  started=$EPOCHREALTIME
  status=0
  "$binary" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$work/$target" >"$log" 2>&1 || status=$?
  elapsed=$(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  grep '^stat::' "$log" | sed "s/^/   /"
  line=$(printf '%-24s %12s executions in %6s s (%s/s)' "$target" "${executions:-?}" \
    "$elapsed" "${rate:-?}")
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    reproducer=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
    echo "!! $target crashed (exit $status); reproducer: ${reproducer:-none written}"
    failed+=("$target (${reproducer:-exit $status})")
    line+="  CRASH ${reproducer:-}"
  fi
  summary+=("$line")
done

echo
echo "== Summary"
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "Crashes:"
  printf '  %s\n' "${failed[@]}"
  exit 1
fi
