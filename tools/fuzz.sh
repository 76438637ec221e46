#!/usr/bin/env bash
# Runs each libFuzzer program of a fuzzing build for a bounded time, all at once, from the
# committed seeds. Fails when any of them finds an input that crashes, hangs or breaks one of
# its checks; prints each one's executions and coverage. Findings are kept in the log folder.
#   tools/fuzz.sh BUILD_DIR [SECONDS] [TARGET...]
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:?usage: tools/fuzz.sh BUILD_DIR [SECONDS] [TARGET...]}" && pwd)"
seconds="${2:-60}"
shift $(( $# >= 2 ? 2 : 1 ))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$build"/bin/fuzz_*; do [ -x "$f" ] && targets+=("${f##*/fuzz_}"); done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no fuzz programs in $build/bin (configure with CC=clang CXX=clang++ -DSPCZ_FUZZ=ON)" >&2
  exit 1
fi

logs="$build/fuzz-logs"
rm -rf "$logs"; mkdir -p "$logs"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

# Inputs may grow to the readers' limit: 1 MiB of text, with the state wrapper's 8 bytes and the
# targets' first byte that chooses the form.
pids=()
for t in "${targets[@]}"; do
  dict="$here/tests/fuzz/xml.dict"
  [ "$t" = midi ] && dict="$here/tests/fuzz/midi.dict"
  [ -f "$here/tests/fuzz/$t.dict" ] && dict="$here/tests/fuzz/$t.dict"
  work="$logs/$t-corpus"; mkdir -p "$work" "$logs/$t-findings"
  ( cd "$logs/$t-findings" && exec "$build/bin/fuzz_$t" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=4096 -max_len=1048600 -print_final_stats=1 -dict="$dict" \
      -artifact_prefix="$logs/$t-findings/" "$work" "$here/tests/fuzz/corpus/$t" ) \
      > "$logs/$t.log" 2>&1 &
  pids+=($!)
done

passed=0; failed=0
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  if wait "${pids[$i]}"; then status=ok; passed=$((passed + 1)); else status=FINDING; failed=$((failed + 1)); fi
  execs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$logs/$t.log" | grep -o '[0-9]*$' | tail -1)"
  cov="$(grep -o 'cov: [0-9]*' "$logs/$t.log" | tail -1 | grep -o '[0-9]*')"
  echo "fuzz $t: $status, ${execs:-?} executions, ${cov:-?} coverage edges in ${seconds} s"
  if [ "$status" != ok ]; then
    tail -40 "$logs/$t.log"
    ls -la "$logs/$t-findings" | sed 's/^/  /'
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
