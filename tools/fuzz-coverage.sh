#!/usr/bin/env bash
# Prints the coverage libFuzzer reports for every target of a fuzz build after a fixed number of
# runs over a copy of its seed corpus (the "cov:" figure: code edges reached), with a fixed seed,
# so that two builds can be compared.
# usage: tools/fuzz-coverage.sh BUILD_DIR [RUNS]
set -uo pipefail
build=$1; runs=${2:-100000}
printf '%-28s %8s %8s\n' target cov ft
while IFS=$'\t' read -r exe corpus; do
  [ -x "$exe" ] || continue
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null
  line=$("$exe" "$work" -runs="$runs" -seed=1 -rss_limit_mb=4096 -print_final_stats=0 2>&1 | grep -E '^#[0-9]+.*(DONE|cov:)' | tail -n 1)
  cov=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<<"$line")
  ft=$(sed -n 's/.*ft: \([0-9]*\).*/\1/p' <<<"$line")
  printf '%-28s %8s %8s\n' "$(basename "$exe")" "${cov:-?}" "${ft:-?}"
  rm -rf "$work"
done < "$build/fuzz_targets.tsv"
