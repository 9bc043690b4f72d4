#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need, when any is missing.
#   tools/install-deps.sh            what building, testing and running need
#   tools/install-deps.sh --display  what showing the program over VNC on a machine without a display
#                                    needs: a virtual X server, a VNC server and a small window manager
set -euo pipefail
if [ "${1:-}" = --display ]; then
  packages=(xvfb x11vnc matchbox-window-manager)
else
  packages=(cmake ninja-build g++ pkg-config qt6-base-dev libpugixml-dev libgtest-dev libgmock-dev
            libbenchmark-dev clang libclang-rt-14-dev)
fi
# One query for all of them: a later start spends no time here.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  grep -qx "$p install ok installed" <<<"$installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
