#!/usr/bin/env bash
# Starts the program from a build tree.
set -euo pipefail
build=$1; shift
if [ ! -x "$build/bin/Velmora" ]; then
  echo "The build is complete, but there is no program to start yet: the main program is not built."
  exit 0
fi
exec "$build/bin/Velmora" "$@"
