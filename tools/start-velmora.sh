#!/usr/bin/env bash
# Starts the program of a build tree in the device root ($VELMORA_ROOT, else $XDG_DATA_HOME/velmora
# when XDG_DATA_HOME is set, else ~/.local/share/velmora):
#   - one start per device root: a second start while one runs (or installs) asks the running
#     program to come forward and ends, leaving the first one's display, log and installation alone;
#   - the program is installed into the device root through the install hook (velmora-install) on
#     the first start, and again whenever the build's program or components changed (or the
#     registry names a configuration folder without the configuration files); other starts go
#     straight on. The installation runs under the device root's lock (Velmora.lock), which the
#     program then takes over: no program runs in the root while it is being installed;
#   - without a display, the window is served over VNC on this machine only (127.0.0.1), on a
#     virtual X display with a small window manager; the port is $VELMORA_VNC_PORT, 5900 by default.
#     The VNC password and the X display's authority are made at every start, in the runtime folder,
#     and removed when the program ends.
# --version and --help are answered at once, with neither a display nor an installation.
set -euo pipefail
# Later starts should be quick: the shell's own commands where they do the job, few processes.
cd "$1" && build=$PWD && cd "$OLDPWD"; shift
script_dir=${BASH_SOURCE[0]%/*}
[ "$script_dir" != "${BASH_SOURCE[0]}" ] || script_dir=.
cd "$script_dir/.." && source_dir=$PWD && cd "$OLDPWD"
program="$build/bin/Velmora"
if [ ! -x "$program" ]; then
  echo "The build is complete, but there is no program to start: $program is missing." >&2
  exit 1
fi
case "${1:-}" in --version|--help) exec "$program" "$@" ;; esac

root=${VELMORA_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/velmora}
[ -d "$root" ] || mkdir -p "$root"
export VELMORA_ROOT=$root

has_display() { [ -n "${QT_QPA_PLATFORM:-}" ] || [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }

# The start's own files (its lock, the VNC server's log) are kept out of the device root, in a
# folder of this user's only.
run_dir=${XDG_RUNTIME_DIR:-/tmp}/velmora-$UID
[ -d "$run_dir" ] || mkdir -p -m 700 "$run_dir"
if [ ! -O "$run_dir" ] || [ -L "$run_dir" ]; then
  echo "$run_dir belongs to someone else: Velmora cannot keep its start lock there." >&2
  exit 1
fi
# Qt wants a runtime folder of the user's own; without one it warns at every start.
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$run_dir}
# Another start or program holds the device root: the program finds the running one and brings it
# forward (over the first start's display) or says that it is running; nothing else is started.
start_second() {
  exec 8>&- 9>&-
  if has_display; then exec "$program" "$@"; fi
  QT_QPA_PLATFORM=offscreen exec "$program" "$@"
}
# The device root's lock, the program's own (Velmora.lock), is taken first and held from here until
# the program ends: the program takes it over from this script (VELMORA_LOCK_FD names it), so a start
# at the same moment never finds the root free while this one installs. A file its last holder took
# away as it ended is not the lock: the one at the name is taken then. A root where the lock file
# cannot be made goes on without it; the program says why it cannot run there.
root_lock=none
lock_file=$root/Velmora.lock
while { exec 8<>"$lock_file"; } 2>/dev/null; do
  if ! flock -n 8; then root_lock=held; break; fi
  if [ /proc/$$/fd/8 -ef "$lock_file" ]; then root_lock=ours; break; fi
  exec 8>&-
done
[ "$root_lock" != held ] || start_second "$@"
# One lock per device root, named after its path, for the start's own files.
key=${root//\//_}
if [ ${#key} -gt 200 ]; then key=$(printf '%s' "$root" | sha1sum | cut -c1-40); fi
exec 9>"$run_dir/$key.lock"
flock -n 9 || start_second "$@"
# The program takes the device root's lock over.
lock_env=()
[ "$root_lock" != ours ] || lock_env=(VELMORA_LOCK_FD=8)

echo "Device root: $root"
# The first start installs; a later one only when the build changed (a quick check otherwise).
# Without a display the installer's messages go to this terminal.
if has_display; then
  "$build/bin/velmora-install" install --if-changed
else
  env -u DISPLAY -u WAYLAND_DISPLAY "$build/bin/velmora-install" install --if-changed
fi

if has_display; then
  exec env "${lock_env[@]}" "$program" "$@"  # it keeps the start's locks until it ends
fi

# No display: a virtual X display with a window manager and a VNC server that accepts connections
# from this machine only. Neither lets the machine's other accounts in: the X server takes only the
# clients that show the cookie of its X authority file, and the VNC server asks for a password. Both
# are made anew at every start, in the runtime folder, readable by this user only; the password is
# shown here, with the line to connect.
if ! "$source_dir/tools/install-deps.sh" --display; then
  echo "Velmora needs a display. Start it from a desktop session (or over 'ssh -X'), or install the" >&2
  echo "packages xvfb, x11vnc, xauth and matchbox-window-manager so that ./run.sh can show it over VNC." >&2
  exit 1
fi
port=${VELMORA_VNC_PORT:-5900}
vnc_log="$run_dir/$key-vnc.log"
xauthority="$run_dir/$key.xauth"
vnc_password_file="$run_dir/$key.vncpasswd"
display_file="$run_dir/$key.display"
umask 077
rm -f "$xauthority" "$vnc_password_file" "$display_file"
# The secrets reach xauth and x11vnc through a file or standard input, never through a command line
# that other accounts could read.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
alphabet=ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789
password=""
for byte in $(od -An -N8 -tu1 /dev/urandom); do password+=${alphabet:byte % ${#alphabet}:1}; done
printf '%s\n' "$password" >"$vnc_password_file"
# The X server takes the cookie whatever display the file names; the clients need their display's.
: >"$xauthority"
printf 'add :0 . %s\n' "$cookie" | xauth -q -f "$xauthority" source -
xvfb_pid="" wm_pid="" x11vnc_pid="" program_pid=""
# On the way out the helpers are taken down and the secrets go with them: the password and the
# authority open a display that no longer exists, and are made anew at the next start.
cleanup() {
  for pid in "$x11vnc_pid" "$wm_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  rm -f "$xauthority" "$vnc_password_file" "$display_file"
}
trap cleanup EXIT
# The helpers do not hold the start's locks: only this script and the program do. The X server takes
# the first free display and says which.
Xvfb -displayfd 3 -auth "$xauthority" -screen 0 480x640x24 -nolisten tcp 3>"$display_file" 8>&- 9>&- >/dev/null 2>&1 &
xvfb_pid=$!
display_number=""
for _ in $(seq 100); do
  read -r display_number <"$display_file" || true
  [ -n "$display_number" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$display_number" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
  echo "The virtual display could not be started." >&2
  exit 1
fi
printf 'remove :0\nadd :%s . %s\n' "$display_number" "$cookie" | xauth -q -f "$xauthority" source -
export DISPLAY=":$display_number" XAUTHORITY="$xauthority"
matchbox-window-manager -use_titlebar yes -use_cursor yes 8>&- 9>&- >/dev/null 2>&1 &
wm_pid=$!
x11vnc -display "$DISPLAY" -auth "$xauthority" -localhost -rfbport "$port" -passwdfile "$vnc_password_file" \
       -forever -shared -quiet -o "$vnc_log" 8>&- 9>&- >/dev/null 2>&1 &
x11vnc_pid=$!
# The lines name the files where they are (the runtime folder and the device root's key differ from
# machine to machine), so that they can be copied as they stand.
quoted() { printf "'%s'" "${1//\'/\'\\\'\'}"; }
echo "No display: Velmora is shown over VNC, on this machine only."
echo "Connect a VNC viewer to 127.0.0.1:$port (e.g. 'vncviewer 127.0.0.1::$port') with the password $password"
echo "A viewer that reads its password from a file (TigerVNC's vncviewer):"
# The viewer's file opens the display as the password does: made anew, readable by the user only,
# whatever the umask and however an earlier one was left.
echo "  (umask 077; rm -f ~/velmora.passwd; vncpasswd -f <$(quoted "$vnc_password_file") >~/velmora.passwd)"
echo "  vncviewer -passwd ~/velmora.passwd 127.0.0.1::$port"
echo "From another computer: 'ssh -L $port:127.0.0.1:$port $(hostname)', then connect to localhost:$port."
echo "The password and the virtual display's X authority are new at every start, kept in $run_dir:"
echo "  the password in $(quoted "$vnc_password_file"), the X authority in $(quoted "$xauthority")."

# The program runs beside this script, so that a stop request to the script (Ctrl+C, SIGTERM)
# reaches the program, which saves and ends; the script then takes its helpers down.
QT_QPA_PLATFORM=xcb env "${lock_env[@]}" "$program" "$@" &
program_pid=$!
exec 8>&-  # the device root's lock is the program's now: it goes when the program ends
trap 'kill -TERM "$program_pid" 2>/dev/null || true' INT TERM
status=0
while :; do
  if wait "$program_pid"; then status=0; else status=$?; fi
  kill -0 "$program_pid" 2>/dev/null || break  # a signal ended the wait, not the program
done
exit "$status"
