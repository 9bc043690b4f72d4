#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it (tools/start-velmora.sh: the first
# start installs the components into the device root; later starts go straight to the program).
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
# Configured once; the build itself reconfigures when a CMakeLists.txt changes.
if [ ! -f build/release/build.ninja ]; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_BUILD_TESTS=OFF \
        -DVELMORA_BUILD_BENCH=OFF >/dev/null
fi
cmake --build build/release -j "$(nproc)"
exec tools/start-velmora.sh build/release "$@"
