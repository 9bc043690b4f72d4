#!/usr/bin/env bash
# The acceptance suite: builds the program as ./run.sh does (build/release), then starts it through
# tools/start-velmora.sh on virtual X servers it starts itself, with the instrument simulator on a
# pseudo-terminal, and drives it through the X server. Screenshots go to build/release/acceptance.
#   tests/acceptance/run.sh [unittest arguments, e.g. test_compass or -k Screens]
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
if [ $# -eq 0 ]; then exec python3 -m unittest discover -v -p 'test_*.py'; fi
exec python3 -m unittest -v "$@"
