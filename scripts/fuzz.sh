#!/usr/bin/env bash
# Runs each libFuzzer target of build-asan/ (made by scripts/sanitize.sh) for a set time, starting
# from its committed seeds (tests/fuzz/corpus/<name>) and from what earlier runs here found
# (build-asan/fuzz-corpus/<name>). A crash, a hang, a leak or a broken invariant stops that fuzzer;
# the input is kept in build-asan/fuzz-artifacts/<name>/ and the script fails.
#
#   bash scripts/fuzz.sh [seconds-per-fuzzer] [name ...]      default: 60 s, every fuzzer
#
# Per input: at most FUZZ_TIMEOUT seconds (default 30) and FUZZ_RSS_MB of memory (default 2048).
# FUZZ_SEED fixes libFuzzer's random seed, so a CI run mutates the same way each time and a red run
# means the code changed, not the dice.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
shift || true
build="$root/build-asan"
[ -d "$build/fuzz" ] || { echo "fuzz.sh: no $build/fuzz; run scripts/sanitize.sh first" >&2; exit 2; }
source "$root/scripts/sanitizer-env.sh"
# The fuzzers need speed more than full stacks of leaks in system libraries.
export ASAN_OPTIONS="${ASAN_OPTIONS/fast_unwind_on_malloc=0/fast_unwind_on_malloc=1}"
export QT_QPA_PLATFORM=offscreen

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in "$build"/fuzz/fuzz_*; do names+=("$(basename "$f" | sed 's/^fuzz_//')"); done
fi

failed=()
summary=()
for name in "${names[@]}"; do
  bin="$build/fuzz/fuzz_$name"
  seeds="$root/tests/fuzz/corpus/$name"
  work="$build/fuzz-corpus/$name"
  artifacts="$build/fuzz-artifacts/$name"
  log="$build/fuzz-logs/$name.log"
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"
  extra=()
  [ -f "$root/tests/fuzz/$name.dict" ] && extra+=(-dict="$root/tests/fuzz/$name.dict")
  [ -n "${FUZZ_SEED:-}" ] && extra+=(-seed="$FUZZ_SEED")
  echo "== fuzz_$name for ${seconds}s"
  "$bin" "$work" "$seeds" -max_total_time="$seconds" -timeout="${FUZZ_TIMEOUT:-30}" \
    -rss_limit_mb="${FUZZ_RSS_MB:-2048}" -malloc_limit_mb="${FUZZ_RSS_MB:-2048}" \
    -max_len="${FUZZ_MAX_LEN:-65536}" -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "${extra[@]}" >"$log" 2>&1
  rc=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
  speed=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$')
  files=$(find "$work" -type f | wc -l)
  line="fuzz_$name: ${seconds}s, ${runs:-?} runs, ${speed:-?} exec/s, corpus $files files"
  summary+=("$line")
  if [ $rc -ne 0 ]; then
    failed+=("$name")
    tail -n 60 "$log"
    echo "fuzz_$name FAILED (exit $rc); inputs in $artifacts"
  fi
done
printf '%s\n' "${summary[@]}"
[ ${#failed[@]} -eq 0 ] || { echo "failed: ${failed[*]}"; exit 1; }
