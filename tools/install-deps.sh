#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need, when any is missing.
#   tools/install-deps.sh            what building, testing and running need
#   tools/install-deps.sh --display  what showing the program over VNC on a machine without a display
#                                    needs: a virtual X server and its authority file, a VNC server and
#                                    a small window manager; and what the README's route to it names:
#                                    a VNC viewer (vncviewer) and the tool that makes its password file
#                                    (vncpasswd)
#   tools/install-deps.sh --acceptance  what the acceptance suite needs: a virtual X server, clicks
#                                    and screenshots through it, Python, a headless browser, and a VNC
#                                    client that takes screenshots as a viewer sees the screen (with
#                                    the tools for its password file and its JPEG pictures)
set -euo pipefail
if [ "${1:-}" = --display ]; then
  set_name=display
  packages=(xvfb xauth x11vnc matchbox-window-manager tigervnc-viewer tigervnc-tools)
elif [ "${1:-}" = --acceptance ]; then
  set_name=acceptance
  packages=(xvfb xdotool x11-apps x11-xserver-utils python3 chromium vncsnapshot tigervnc-tools libjpeg-turbo-progs)
else
  set_name=all
  packages=(cmake ninja-build ccache lld g++ pkg-config qt6-base-dev libxcb1-dev libpugixml-dev libgtest-dev libgmock-dev xsltproc
            python3 libbenchmark-dev clang libclang-rt-14-dev fonts-liberation2 fonts-dejavu-core fonts-dejavu-extra
            libcanberra-dev libcanberra-pulse)
fi
# Nothing to do while the package database has not changed since the last check found them all
# (nor this list): a later start spends no time here.
here=${0%/*}
[ "$here" != "$0" ] || here=.
stamp="$here/../build/.packages-$set_name"
if [ -f "$stamp" ] && ! [ /var/lib/dpkg/status -nt "$stamp" ] && ! [ "$0" -nt "$stamp" ]; then exit 0; fi
mark_checked() { mkdir -p "${stamp%/*}" && : >"$stamp"; }
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  grep -qx "$p install ok installed" <<<"$installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then mark_checked; exit 0; fi
echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
mark_checked
