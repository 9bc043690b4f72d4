#!/usr/bin/env bash
# The acceptance suite: builds the program as ./run.sh does (build/release), then starts it through
# tools/start-velmora.sh on virtual X servers it starts itself, with the instrument simulator on a
# pseudo-terminal, and drives it through the X server. Screenshots go to build/release/acceptance.
#   tests/acceptance/run.sh [unittest arguments, e.g. test_compass or -k Screens]
# Without arguments every test runs, VELMORA_ACCEPTANCE_JOBS at a time (parallel.py; by default
# twice the processors, at least 6: a test mostly waits for the program and the instrument's
# pings, and keeps about a sixth of a processor busy), each with its log in
# build/release/acceptance/logs; with arguments, unittest runs the tests named one after the
# other, their output on the terminal. JOBS sets the build's jobs.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/install-deps.sh
tools/install-deps.sh --acceptance
tools/install-deps.sh --display
if [ ! -f build/release/build.ninja ]; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_BUILD_TESTS=OFF \
        -DVELMORA_BUILD_BENCH=OFF >/dev/null
fi
cmake --build build/release -j "${JOBS:-$(nproc)}" >build/release.build.log 2>&1 || { tail -n 60 build/release.build.log; exit 1; }
cd tests/acceptance
if [ $# -eq 0 ]; then
  jobs=${VELMORA_ACCEPTANCE_JOBS:-$(( $(nproc) * 2 > 6 ? $(nproc) * 2 : 6 ))}
  exec python3 parallel.py "$jobs"
fi
exec python3 -m unittest -v "$@"
