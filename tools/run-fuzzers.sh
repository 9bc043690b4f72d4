#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build over its seed corpus (with its dictionary, when it has
# one) for a few seconds, JOBS targets at a time (each fuzzer runs on one core), and prints their
# verdicts in the order of the build's list.
# usage: tools/run-fuzzers.sh BUILD_DIR SECONDS [JOBS]
set -uo pipefail
build=$1; seconds=${2:-5}; jobs=${3:-1}
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

run_one() { # index, executable, corpus, dictionary
  local work="$results/work-$1" options=()
  mkdir "$work"
  [ -d "$3" ] && cp -r "$3"/. "$work"/ 2>/dev/null
  [ -n "${4:-}" ] && options+=(-dict="$4")
  if "$2" "$work" "${options[@]}" -max_total_time="$seconds" -rss_limit_mb=4096 -print_final_stats=0 >"$results/$1.log" 2>&1; then
    echo "fuzz $(basename "$2"): ok" >"$results/$1.out"
  else
    { echo "fuzz $(basename "$2"): FAILED"; tail -n 40 "$results/$1.log"; } >"$results/$1.out"
  fi
  rm -rf "$work"
}

count=0
while IFS=$'\t' read -r exe corpus dict; do
  [ -x "$exe" ] || continue
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  run_one "$count" "$exe" "$corpus" "${dict:-}" </dev/null &
  count=$((count + 1))
done < "$build/fuzz_targets.tsv"
wait
status=0
for ((i = 0; i < count; i++)); do
  # A run that left no verdict (its shell was killed) counts as failed.
  [ -s "$results/$i.out" ] || { echo "fuzz target $((i + 1)) of the list: FAILED (no verdict)"; status=1; continue; }
  cat "$results/$i.out"
  grep -q ': FAILED$' <(head -n 1 "$results/$i.out") && status=1
done
exit $status
