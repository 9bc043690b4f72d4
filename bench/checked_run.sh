#!/bin/sh
# Runs a benchmark with a temporary folder of its own (TMPDIR) and checks how it ended: its exit
# status, what its output shows or must not show, and that it left nothing behind in that folder.
#   bench/checked_run.sh ok|refused [--needs RECORDING]... [--shows TEXT]... [--never-shows TEXT]...
#                        -- COMMAND [ARG]...
# ok: exit status 0; refused: a failure status of its own (1: no figure), not a crash or a signal.
# A benchmark that needs shared recordings (--needs: a file of ../shared/data beside the project)
# and finds them absent says so ("the shared recordings are absent") and ends with status 0, having
# nothing to show: the run is skipped (status 77), but only when one of the recordings it needs is
# indeed absent, it ended so and it left nothing behind. Said otherwise (the recordings there, by a
# benchmark that needs none, or before a crash or another status) it is a failure.
expect=$1; shift
shows=""; never=""; needs=""
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  case $1 in
    --shows) shows="$shows
$2"; shift 2 ;;
    --never-shows) never="$never
$2"; shift 2 ;;
    --needs) needs="$needs $2"; shift 2 ;;
    *) echo "checked_run.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
shift
shared="$(cd "$(dirname "$0")/.." && pwd)/../shared/data"
folder=$(mktemp -d) || exit 2
log=$(mktemp) || exit 2
trap 'rm -rf "$folder" "$log"' EXIT
TMPDIR=$folder "$@" >"$log" 2>&1
status=$?
if [ $status -gt 128 ]; then
  ended="it was ended by signal $((status - 128))"
else
  ended="it ended with status $status"
fi
fault=""
if grep -qF "the shared recordings are absent" "$log"; then
  absent=""
  for name in $needs; do [ -f "$shared/$name" ] || absent="$absent $name"; done
  if [ $status -ne 0 ]; then
    fault="it said the shared recordings are absent, and $ended"
  elif [ -z "$needs" ]; then
    fault="it said the shared recordings are absent, but it needs none (--needs)"
  elif [ -z "$absent" ]; then
    fault="it said the shared recordings are absent, but they are there ($shared:$needs)"
  fi
  left=$(ls -A "$folder")
  [ -z "$left" ] || fault="$fault; it left behind in its temporary folder: $left"
  cat "$log"
  if [ -n "$fault" ]; then
    echo "FAILED: $*: ${fault#; }"
    exit 1
  fi
  echo "SKIPPED: $*: the shared recordings are absent:$absent"
  exit 77
fi
case $expect in
  ok) [ $status -eq 0 ] || fault="$ended, not 0" ;;
  refused) [ $status -eq 1 ] || fault="$ended, not 1 (a refusal)" ;;
esac
old_ifs=$IFS; IFS='
'
for text in $shows; do grep -qF -- "$text" "$log" || fault="$fault; it never showed \"$text\""; done
for text in $never; do grep -qF -- "$text" "$log" && fault="$fault; it showed \"$text\""; done
IFS=$old_ifs
left=$(ls -A "$folder")
[ -z "$left" ] || fault="$fault; it left behind in its temporary folder: $left"
cat "$log"
if [ -n "$fault" ]; then
  echo "FAILED: $*: ${fault#; }"
  exit 1
fi
