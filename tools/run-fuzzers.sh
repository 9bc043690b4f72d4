#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build over its seed corpus (with its dictionary, when it has
# one) for a few seconds.
# usage: tools/run-fuzzers.sh BUILD_DIR SECONDS
set -uo pipefail
build=$1; seconds=${2:-5}
status=0
while IFS=$'\t' read -r exe corpus dict; do
  [ -x "$exe" ] || continue
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null
  options=()
  [ -n "${dict:-}" ] && options+=(-dict="$dict")
  if "$exe" "$work" "${options[@]}" -max_total_time="$seconds" -rss_limit_mb=4096 -print_final_stats=0 >"$work.log" 2>&1; then
    echo "fuzz $(basename "$exe"): ok"
  else
    echo "fuzz $(basename "$exe"): FAILED"; tail -n 40 "$work.log"; status=1
  fi
  rm -rf "$work" "$work.log"
done < "$build/fuzz_targets.tsv"
exit $status
