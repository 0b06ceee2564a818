#!/usr/bin/env bash
# Runs fuzz targets of a build, JOBS at once, each for SECONDS of mutants from SEED,
# starting from its own seeds and the inputs that once broke it (tests/fuzz/regressions).
#
#   tools/run_fuzz_targets.sh BUILD SECONDS SEED JOBS TARGET[=SECONDS]...
#
# BUILD is a build folder whose tests/fuzz_<target> link our mutation driver, or, when
# tests/fuzz_<target>_libfuzzer is there and FUZZ_ENGINE=libfuzzer, libFuzzer itself
# (its corpus grows in BUILD/corpus/<target>). A target given as name=S runs S seconds.
# Each run is bounded (its seconds and two minutes more); what breaks is kept in BUILD as
# a file and its output is shown; the exit status is 1 when any target failed.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$1 seconds=$2 seed=$3 jobs=$4
shift 4
engine=${FUZZ_ENGINE:-driver}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

run_one() {
  local spec=$1 target secs
  target=${spec%%=*}
  secs=$seconds
  [ "$spec" != "$target" ] && secs=${spec#*=}
  local regressions=()
  [ -d "$here/tests/fuzz/regressions/$target" ] && regressions=("$here/tests/fuzz/regressions/$target")
  local limit=$((${secs%.*} + 120)) status
  if [ "$engine" = libfuzzer ]; then
    local corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    "$build/tests/fuzz_$target" --write-seeds="$corpus" > /dev/null &&
      (cd "$build" && QT_QPA_PLATFORM=offscreen timeout "$limit" "tests/fuzz_${target}_libfuzzer" \
        "corpus/$target" "${regressions[@]}" -seed="$seed" -max_total_time="$secs" -timeout=30 \
        -rss_limit_mb=2048 -max_len="$(tests/fuzz_$target --max-len)") > "$logs/$target" 2>&1
    status=$?
  else
    QT_QPA_PLATFORM=offscreen timeout "$limit" "$build/tests/fuzz_$target" --seed="$seed" \
      --seconds="$secs" --save="$build" "${regressions[@]}" > "$logs/$target" 2>&1
    status=$?
  fi
  if [ "$status" -eq 0 ]; then
    echo "fuzz_$target: ${secs} s from seed $seed, clean"
  else
    echo "fuzz_$target: FAILED (status $status)"
    tail -n 60 "$logs/$target"
  fi
  return "$status"
}
export -f run_one
export here build seconds seed engine logs

printf '%s\n' "$@" | xargs -P "$jobs" -I{} bash -c 'run_one "$1"' _ {}
status=$?
[ "$status" -eq 0 ] && echo "fuzz: $# targets, none broke" && exit 0
echo "fuzz: some targets broke" >&2
exit 1
