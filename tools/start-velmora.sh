#!/usr/bin/env bash
# Starts the program from a build tree, in the device root ($VELMORA_ROOT, else
# $XDG_DATA_HOME/velmora, else ~/.local/share/velmora):
#   - the shipped configuration files go into <root>/Windows on the first start; files that are
#     there already (the operator's) are never overwritten;
#   - the components of the build are registered into the root's registry at every start;
#   - without a display, the window is served over VNC on this machine only (127.0.0.1), on a
#     virtual X display; the port is $VELMORA_VNC_PORT, 5900 by default.
set -euo pipefail
build=$(cd "$1" && pwd); shift
source_dir=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -x "$build/bin/Velmora" ]; then
  echo "The build is complete, but there is no program to start: $build/bin/Velmora is missing." >&2
  exit 1
fi

root=${VELMORA_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/velmora}
mkdir -p "$root/Windows" "$root/My Documents"
export VELMORA_ROOT=$root
for file in "$source_dir"/config/*.xml; do
  target="$root/Windows/$(basename "$file")"
  [ -e "$target" ] || cp "$file" "$target"
done
for module in "$build"/modules/*.so; do
  "$build/bin/velmora-regsvr" /s "$module" || echo "Could not register $(basename "$module")." >&2
done
echo "Device root: $root"

if [ -n "${QT_QPA_PLATFORM:-}" ] || [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/bin/Velmora" "$@"
fi

# No display: a virtual X display with a VNC server that accepts connections from this machine only.
if ! command -v Xvfb >/dev/null || ! command -v x11vnc >/dev/null; then
  echo "There is no display (neither DISPLAY nor WAYLAND_DISPLAY is set). Installing xvfb and x11vnc"
  echo "to show the program over VNC on this machine..."
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  if ! { $SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq xvfb x11vnc >/dev/null; }; then
    echo "Velmora needs a display. Start it from a desktop session (or over 'ssh -X'), or install the" >&2
    echo "packages xvfb and x11vnc so that ./run.sh can show it over VNC on this machine." >&2
    exit 1
  fi
fi
port=${VELMORA_VNC_PORT:-5900}
display_number=$(( 90 + (port % 10) ))
Xvfb ":$display_number" -screen 0 480x640x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
x11vnc_pid=""
cleanup() {
  [ -n "$x11vnc_pid" ] && kill "$x11vnc_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT INT TERM
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display_number" ] && break; sleep 0.1; done
x11vnc -display ":$display_number" -localhost -rfbport "$port" -forever -shared -nopw -quiet \
       -o "$root/vnc.log" >/dev/null 2>&1 &
x11vnc_pid=$!
echo "No display: Velmora is shown over VNC, on this machine only."
echo "Connect a VNC viewer to 127.0.0.1:$port (e.g. 'vncviewer 127.0.0.1::$port')."
echo "From another computer: 'ssh -L $port:127.0.0.1:$port $(hostname)', then connect to localhost:$port."
DISPLAY=":$display_number" QT_QPA_PLATFORM=xcb "$build/bin/Velmora" "$@"
