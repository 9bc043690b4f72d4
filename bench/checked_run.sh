#!/bin/sh
# Runs a benchmark with a temporary folder of its own (TMPDIR) and checks how it ended: its exit
# status, what its output shows or must not show, and that it left nothing behind in that folder.
#   bench/checked_run.sh ok|refused [--shows TEXT]... [--never-shows TEXT]... -- COMMAND [ARG]...
# ok: exit status 0; refused: a failure status of its own (1: no figure), not a crash or a signal.
# A benchmark that needs the shared recordings (../shared/data) and finds them absent says so ("the
# shared recordings are absent") and has nothing to show: the run is skipped (status 77), once it
# is seen to have left nothing behind.
expect=$1; shift
shows=""; never=""
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  case $1 in
    --shows) shows="$shows
$2"; shift 2 ;;
    --never-shows) never="$never
$2"; shift 2 ;;
    *) echo "checked_run.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
shift
folder=$(mktemp -d) || exit 2
log=$(mktemp) || exit 2
trap 'rm -rf "$folder" "$log"' EXIT
TMPDIR=$folder "$@" >"$log" 2>&1
status=$?
fault=""
if grep -qF "the shared recordings are absent" "$log"; then
  left=$(ls -A "$folder")
  cat "$log"
  if [ -n "$left" ]; then
    echo "FAILED: $*: it left behind in its temporary folder: $left"
    exit 1
  fi
  echo "SKIPPED: $*: the shared recordings are absent"
  exit 77
fi
case $expect in
  ok) [ $status -eq 0 ] || fault="it ended with status $status, not 0" ;;
  refused) [ $status -eq 1 ] || fault="it ended with status $status, not 1 (a refusal)" ;;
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
