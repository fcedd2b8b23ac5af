#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang, libFuzzer, ASan and
# UBSan in build/fuzz and runs each for the given number of seconds
# (default 60), all at once, over a copy of its committed corpus:
#
#   bash scripts/fuzz.sh [seconds] [target...]
#
# Inputs found to reach new code are kept in build/fuzz/corpus/<target>,
# which later runs start from; the committed corpus is never written. An
# input that crashes, leaks, hangs or trips a sanitizer is saved in
# build/fuzz/findings/<target>/, the run's log is build/fuzz/logs/<target>.log,
# and the script ends with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
if [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in tests/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi
for t in "${targets[@]}"; do
  if [ ! -d "tests/fuzz/corpus/$t" ]; then
    echo "unknown fuzz target: $t (targets: $(ls tests/fuzz/corpus | tr '\n' ' '))" >&2
    exit 2
  fi
done

cxx=$(command -v clang++-14 || command -v clang++)
cc=$(command -v clang-14 || command -v clang)
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVA_FUZZ=ON \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" >/dev/null
cmake --build build/fuzz --target "${targets[@]/#/fuzz_}" --parallel "$(nproc)"

run() {
  local t=$1
  local work=build/fuzz/corpus/$t findings=build/fuzz/findings/$t
  mkdir -p "$work" "$findings"
  for f in tests/fuzz/corpus/"$t"/*; do
    [ -e "$work/${f##*/}" ] || cp "$f" "$work/"
  done
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    build/fuzz/tests/fuzz/fuzz_"$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$work" >"build/fuzz/logs/$t.log" 2>&1
}

mkdir -p build/fuzz/logs
declare -A pids
for t in "${targets[@]}"; do
  run "$t" &
  pids[$t]=$!
done
status=0
for t in "${targets[@]}"; do
  if wait "${pids[$t]}"; then
    result=ok
  else
    result="FAILED, see build/fuzz/logs/$t.log and build/fuzz/findings/$t/"
    status=1
    tail -n 40 "build/fuzz/logs/$t.log" >&2
  fi
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "build/fuzz/logs/$t.log" | awk '{print $2}')
  echo "$t: ${runs:-?} runs in ${seconds}s, $result"
done
exit $status
