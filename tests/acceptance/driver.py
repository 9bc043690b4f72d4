"""Drives the real program as an operator would: a virtual X server, the instrument simulator on a pseudo-terminal, and clicks and keys through the X server.

Where the controls are comes from the program itself (VELMORA_TEST_CONTROL, app/test_control.h):
it lists every visible window, control, tab and menu item with its place on the screen, and the
driver clicks there with xdotool. Screenshots are taken from the X server (xwd) and saved as PNG.
"""
import errno
import glob
import os
import re
import shlex
import shutil
import socket
import struct
import subprocess
import tempfile
import time
import zlib

PROJECT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.environ.get("VELMORA_ACCEPTANCE_BUILD", os.path.join(PROJECT, "build", "release"))
DATA = os.path.join(os.path.dirname(PROJECT), "shared", "data")
SHOTS = os.environ.get("VELMORA_ACCEPTANCE_SHOTS", os.path.join(BUILD, "acceptance"))
# How long a program that runs may take to open its end of the control pipe (its start installs it
# into a fresh device root first).
CONTROL_OPEN_S = 180


def _in_memory(path):
    """Whether a folder lies on a file system that keeps its files only in memory (tmpfs, ramfs)."""
    best, kind = "", ""
    real = os.path.realpath(path)
    with open("/proc/self/mounts") as mounts:
        for line in mounts:
            fields = line.split()
            point = fields[1].replace("\\040", " ")
            if (real == point or real.startswith(point.rstrip("/") + "/")) and len(point) >= len(best):
                best, kind = point, fields[2]
    return kind in ("tmpfs", "ramfs")


def temp_base():
    """Where a run's device root and files go: the system's temporary folder, unless that keeps its
    files only in memory (the program warns before data go there), then /var/tmp."""
    temp = tempfile.gettempdir()
    if _in_memory(temp) and os.path.isdir("/var/tmp") and not _in_memory("/var/tmp"):
        return "/var/tmp"
    return temp


def recording(name):
    """The path of a real recording, or None when the recordings are not beside the project."""
    path = os.path.join(DATA, name)
    return path if os.path.isfile(path) else None


def wait_until(what, timeout, step=0.1, message="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = what()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %.0f s waiting for %s" % (timeout, message))
        time.sleep(step)


class Element:
    """One line of the program's screen listing."""

    def __init__(self, fields):
        self.kind, self.cls = fields[0], fields[1]
        self.id = int(fields[2])
        self.x, self.y, self.w, self.h = (int(v) for v in fields[3:7])
        self.enabled = fields[7] == "1"
        self.depth = int(fields[8])
        self.current = fields[9] == "1"
        self.text = fields[10] if len(fields) > 10 else ""
        # How the text fits: the size its glyphs need, the room it has, its font's em height in
        # pixels, 1 when it shows whole and 0 when it is cut (-1: not measured).
        numbers = [int(v) for v in fields[11:17]] if len(fields) >= 17 else [-1] * 6
        self.need_w, self.need_h, self.room_w, self.room_h, self.font_px, self.fits = numbers

    @property
    def centre(self):
        return self.x + self.w // 2, self.y + self.h // 2

    def contains(self, other):
        return (other.x >= self.x and other.y >= self.y and other.x + other.w <= self.x + self.w
                and other.y + other.h <= self.y + self.h)

    def __repr__(self):
        return "%s %s #%d (%d,%d %dx%d)%s %r" % (self.kind, self.cls, self.id, self.x, self.y, self.w, self.h,
                                                  "" if self.enabled else " disabled", self.text)


def plain(text):
    """A menu or button text without its mnemonic marks, for comparisons."""
    return text.replace("&&", "\0").replace("&", "").replace("\0", "&")


class Screen:
    """A virtual X server of a given size, with no window manager: the program places, frames and
    focuses its windows itself. The program is started on it as from a desktop session (DISPLAY
    set)."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % (width, height),
                                      "-nolisten", "tcp", "-noreset"], pass_fds=(write,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.env.pop("WAYLAND_DISPLAY", None)

    def program_env(self):
        """The environment the start script is run in."""
        return dict(self.env)

    def attach(self, program):
        """Called once the start script runs: the screen learns what it needs from it."""

    def close(self):
        self.xvfb.terminate()
        try:
            self.xvfb.wait(5)
        except subprocess.TimeoutExpired:
            self.xvfb.kill()

    def xdotool(self, *args):
        subprocess.run(["xdotool", *[str(a) for a in args]], env=self.env, check=True, stdout=subprocess.DEVNULL)

    def click(self, x, y):
        # One run of xdotool: the pointer's move reaches the X server before the press, and the
        # program takes the X server's events in the order they came. A pointer that already stands
        # there is not moved: xdotool's --sync would wait 15 s for a move that never comes (a
        # wizard's Next tapped page after page).
        if getattr(self, "pointer", None) == (x, y):
            self.xdotool("click", "1")
        else:
            self.xdotool("mousemove", "--sync", x, y, "click", "1")
        self.pointer = (x, y)

    def keys(self, *keys):
        self.xdotool("key", "--delay", "60", *keys)

    def type(self, text):
        self.keep_in_keymap(text)
        self.xdotool("type", "--delay", "40", text)

    def keep_in_keymap(self, text):
        """Gives each character of the text outside the keyboard's layout a keycode of its own that
        stays. Left to itself, xdotool lends such a character a spare keycode for one key press
        and takes it back at once; on a loaded machine the program may read the press after the
        keycode went back, and the character is lost. One keycode is always left spare for that."""
        if not hasattr(self, "spare_keycodes"):
            table = subprocess.run(["xmodmap", "-pke"], env=self.env, check=True, stdout=subprocess.PIPE,
                                   text=True).stdout
            self.spare_keycodes = [int(line.split()[1]) for line in table.splitlines()
                                   if line.startswith("keycode") and line.split("=", 1)[1].strip() == ""]
            self.kept_characters = set()
        wanted = sorted({c for c in text if ord(c) > 127} - self.kept_characters)
        expressions = []
        for character in wanted:
            if len(self.spare_keycodes) <= 1:
                break
            keycode = self.spare_keycodes.pop()
            expressions += ["-e", "keycode %d = U%04X" % (keycode, ord(character))]
            self.kept_characters.add(character)
        if expressions:
            subprocess.run(["xmodmap", *expressions], env=self.env, check=True)

    def pixels(self):
        """The whole screen as (width, height, rows of (r, g, b) bytes)."""
        out = subprocess.run(["xwd", "-root", "-silent"], env=self.env, check=True, stdout=subprocess.PIPE).stdout
        header = struct.unpack(">25I", out[:100])
        header_size, width, height = header[0], header[4], header[5]
        bits_per_pixel, bytes_per_line, ncolors = header[11], header[12], header[19]
        if bits_per_pixel not in (24, 32) or header[7] != 0:
            raise RuntimeError("xwd gave %d bits a pixel, byte order %d" % (bits_per_pixel, header[7]))
        size = bits_per_pixel // 8
        start = header_size + ncolors * 12
        rows = []
        for y in range(height):
            line = out[start + y * bytes_per_line:start + y * bytes_per_line + width * size]
            row = bytearray(width * 3)
            # Blue, green, red (and a pad byte), least significant first.
            row[0::3], row[1::3], row[2::3] = line[2::size], line[1::size], line[0::size]
            rows.append(bytes(row))
        return width, height, rows

    def screenshot(self, path):
        width, height, rows = self.pixels()
        write_png(path, width, height, rows)
        return width, height, rows


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class HeadlessScreen(Screen):
    """The README's route without a display: the start script is run with no DISPLAY and makes its
    own virtual X server (480x640), window manager and VNC server (here on a free port). The driver
    reaches that X server with the authority file the script made (in the runtime folder, as the
    user would), and sees the screen as a VNC viewer does with the password the script showed in
    the terminal."""

    def __init__(self, runtime=True):
        """runtime: whether the start has a runtime folder of its own (XDG_RUNTIME_DIR set), as a
        desktop session gives; without one the start keeps its files where the README says."""
        self.width, self.height = 480, 640
        self.port = free_port()
        self.runtime = runtime
        self.env = None
        self.password = None
        self.xauthority = None
        self.password_file = None
        self.run_dir = None
        self.viewer_lines = None

    def program_env(self):
        env = dict(os.environ, VELMORA_VNC_PORT=str(self.port))
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY", "XDG_RUNTIME_DIR"):
            env.pop(name, None)
        return env

    def attach(self, program):
        """Reads what the terminal says, as the user would: the password, where the password and the
        X authority are kept, and the lines that make a viewer's password file and start it."""
        found = wait_until(lambda: re.search(r"with the password (\S+)", program.terminal()), 60, 0.2,
                           "the VNC password in the terminal")
        self.password = found.group(1)
        files = wait_until(lambda: re.search(r"kept in (.+):\n\s*the password in (.+), the X authority in (.+)\.\n",
                                             program.terminal()), 10, 0.2, "where the terminal says the files are")
        self.run_dir = files.group(1)
        self.password_file, = shlex.split(files.group(2))
        self.xauthority, = shlex.split(files.group(3))
        viewer = re.search(r"reads its password from a file.*:\n\s*(.*\bvncpasswd .+)\n\s*(vncviewer .+)\n", program.terminal())
        self.viewer_lines = [viewer.group(1), viewer.group(2)] if viewer else None
        listing = subprocess.run(["xauth", "-f", self.xauthority, "list"], check=True, stdout=subprocess.PIPE,
                                 text=True).stdout
        number = re.search(r"/unix:(\d+)\s", listing).group(1)
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display, XAUTHORITY=self.xauthority)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.env.pop("WAYLAND_DISPLAY", None)

    def close(self):
        """The start script takes its X server, window manager and VNC server down with the program."""

    def viewer_pixels(self, password=None):
        """The screen as a VNC viewer sees it a second after it connected (vncsnapshot, with a
        password file made from the password; its first picture may be the one the server kept from
        its last viewer): (width, height, rows of (r, g, b) bytes). Raises CalledProcessError when
        the server turns the viewer away."""
        work = tempfile.mkdtemp(prefix="velmora-viewer-")
        try:
            secret = os.path.join(work, "passwd")
            with open(secret, "wb") as out:
                subprocess.run(["vncpasswd", "-f"], input=((password or self.password) + "\n").encode(), stdout=out,
                               check=True)
            subprocess.run(["vncsnapshot", "-passwd", secret, "-quality", "100", "-count", "2", "-fps", "1",
                            "127.0.0.1::%d" % self.port, os.path.join(work, "screen.jpg")],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
            pictures = sorted(glob.glob(os.path.join(work, "screen*.jpg")))
            if len(pictures) != 2:
                raise RuntimeError("vncsnapshot took %d pictures" % len(pictures))
            ppm = subprocess.run(["djpeg", "-pnm", pictures[-1]], check=True, stdout=subprocess.PIPE).stdout
        finally:
            shutil.rmtree(work, ignore_errors=True)
        magic, size, _, data = ppm.split(b"\n", 3)
        width, height = (int(v) for v in size.split())
        if magic != b"P6":
            raise RuntimeError("djpeg gave %r" % magic)
        return width, height, [data[y * width * 3:(y + 1) * width * 3] for y in range(height)]

    def viewer_screenshot(self, path, check=None, timeout=60):
        """The viewer's picture saved as a PNG. With check(rows): the first picture that passes it
        (the VNC server sends the screen as it last looked at it, which may lag behind the X
        server), or the last one taken when none does within the time-out."""
        pictures = [None]

        def taken():
            pictures[0] = self.viewer_pixels()
            return check is None or check(pictures[0][2])

        try:
            wait_until(taken, timeout, 0.2, "the viewer's picture")
        except AssertionError:
            if pictures[0] is None:
                raise
        width, height, rows = pictures[0]
        write_png(path, width, height, rows)
        return width, height, rows


def write_png(path, width, height, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + row for row in rows)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    # Written whole under another name first: tests running side by side that keep a picture under
    # the same name leave one of them whole, never a mix.
    part = "%s.%d.part" % (path, os.getpid())
    with open(part, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
    os.replace(part, path)


def crop(rows, x, y, w, h):
    """A rectangle of a screen's rows, clipped to the screen."""
    width = len(rows[0]) // 3 if rows else 0
    left, right = min(max(x, 0), width), min(max(x + w, 0), width)
    return [row[left * 3:right * 3] for row in rows[max(y, 0):max(y + h, 0)]]


def colours_in(rows, x, y, w, h, step=2):
    """How many different colours a rectangle of the screen shows (every step-th pixel)."""
    seen = set()
    for row in rows[max(y, 0):y + h:step]:
        for px in range(max(x, 0), min(x + w, len(row) // 3), step):
            seen.add(row[px * 3:px * 3 + 3])
    return len(seen)


def colour_spread(rows, x, y, w, h, inset=6):
    """How a rectangle of the screen is drawn, its edges (a frame, a border) left out: the number of
    different colours and the share of its pixels that the commonest colour takes. A window drawn
    with its text shows many colours and no colour takes almost all of it; an undrawn one is one
    colour."""
    counts = {}
    for row in rows[max(y + inset, 0):max(y + h - inset, 0)]:
        for px in range(max(x + inset, 0), min(x + w - inset, len(row) // 3)):
            colour = row[px * 3:px * 3 + 3]
            counts[colour] = counts.get(colour, 0) + 1
    total = sum(counts.values())
    return len(counts), (max(counts.values()) / total if total else 1.0)


class Simulator:
    """The instrument simulator on a pseudo-terminal, mapped to COM1: of the device root."""

    def __init__(self, root, *args):
        env = dict(os.environ, VELMORA_ROOT=root)
        self.process = subprocess.Popen([os.path.join(BUILD, "bin", "velmora-simulator"), "--map-port", "1", *args],
                                        env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True, bufsize=1)
        self.device = self.process.stdout.readline().strip()
        if not self.device:
            raise RuntimeError("the simulator did not start")
        # The ping interval in milliseconds, as given and as changed by "rate MS".
        self.interval_ms = 1000
        for flag, value in zip(args, args[1:]):
            if flag == "--rate":
                self.interval_ms = int(value)

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        words = line.split()
        if len(words) == 2 and words[0] == "rate" and words[1].isdigit():
            self.interval_ms = int(words[1])

    def pings_in(self, seconds):
        """How many ensembles the simulated instrument sends in that many seconds at its rate."""
        return max(1, round(seconds * 1000.0 / self.interval_ms))

    def wait_for_pings(self, count, timeout=None):
        """Waits until the simulated instrument has sent `count` ensembles more than it had when
        asked (however slowly a busy machine lets it), and gives how many it has sent."""
        target = self.ensembles_sent() + count
        return wait_until(lambda: (lambda sent: sent if sent >= target else None)(self.ensembles_sent()),
                          timeout or 60 + 2 * count * self.interval_ms / 1000.0, 0.1,
                          "%d ensembles from the simulator" % count)

    def status(self):
        """The simulator's "status" line: pinging or idle, the ensembles sent and dropped, whether
        the line is hung up."""
        self.send("status")
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise AssertionError("the simulator ended")
            if " ensembles sent" in line:
                return line.strip()

    def ensembles_sent(self):
        """How many ensembles the simulated instrument has sent so far (its "status" line)."""
        return int(self.status().split(", ")[1].split()[0])

    def close(self):
        if self.process.poll() is None:
            try:
                self.send("quit")
                self.process.wait(5)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                self.process.terminate()
                self.process.wait(5)


class Program:
    """The program as the README starts it (tools/start-velmora.sh over the build), in a device
    root of its own, on a screen."""

    def __init__(self, screen, root=None, simulator_args=None, extra_env=None, wrapper=(), preexec_fn=None):
        """wrapper: a command the start runs under (its arguments, then the start's); preexec_fn:
        run in the start's process before it runs (resource limits)."""
        self.screen = screen
        self.temp = tempfile.mkdtemp(prefix="velmora-acceptance-", dir=temp_base())
        self.root = root or os.path.join(self.temp, "root")
        os.makedirs(self.root, exist_ok=True)
        self.simulator = Simulator(self.root, *simulator_args) if simulator_args is not None else None
        self.fifo = os.path.join(self.temp, "control")
        os.mkfifo(self.fifo)
        self.runtime = os.path.join(self.temp, "run")
        os.makedirs(self.runtime, mode=0o700)
        # A home of its own too: programs started side by side share no settings or caches.
        home = os.path.join(self.temp, "home")
        os.makedirs(home, mode=0o700)
        env = dict(screen.program_env(), VELMORA_ROOT=self.root, VELMORA_TEST_CONTROL=self.fifo,
                   XDG_RUNTIME_DIR=self.runtime, HOME=home)
        env.update(extra_env or {})  # a runtime folder shared with another start, say
        if not getattr(screen, "runtime", True):
            del env["XDG_RUNTIME_DIR"]
        self.log = open(os.path.join(self.temp, "program.log"), "w")
        # A wrapper runs the start script in a setting of its own (a mount namespace, say).
        self.process = subprocess.Popen([*(wrapper or ()), os.path.join(PROJECT, "tools", "start-velmora.sh"), BUILD],
                                        env=env, stdout=self.log, stderr=subprocess.STDOUT, cwd=PROJECT,
                                        preexec_fn=preexec_fn)
        self.control = None
        self.asked = 0
        try:
            screen.attach(self)
        except BaseException:
            self.process.terminate()
            self.process.wait(30)
            if self.simulator:
                self.simulator.close()
            self.log.close()
            raise

    @property
    def documents(self):
        return os.path.join(self.root, "My Documents")

    def ended(self, what):
        """The failure of a program that ended (or was never there to read its pipe)."""
        return AssertionError("the program ended (%s) %s: %s" % (self.process.returncode, what, self.output()))

    def _send(self, line):
        """Writes a line to the program's control pipe, once the program has opened its end: a
        program that ends first, or ends while it is written to, ends the wait with what it said."""
        if self.control is None:
            def opened():
                try:
                    return [os.open(self.fifo, os.O_WRONLY | os.O_NONBLOCK)]
                except OSError as error:
                    if error.errno != errno.ENXIO:  # ENXIO: no reader yet
                        raise
                if self.process.poll() is not None:
                    raise self.ended("before it opened its control pipe")
                return None

            self.control = wait_until(opened, CONTROL_OPEN_S, 0.05, "the program to open its control pipe")[0]
            os.set_blocking(self.control, True)
        try:
            os.write(self.control, (line + "\n").encode())
        except BrokenPipeError:
            self.process.poll()
            raise self.ended("while its control pipe was written to") from None

    def elements(self):
        if self.process.poll() is not None:
            raise self.ended("before it listed its screen")
        self.asked += 1
        path = os.path.join(self.temp, "widgets-%d" % self.asked)
        self._send("widgets " + path)
        wait_until(lambda: os.path.exists(path) or self.process.poll() is not None, 20, 0.05, "the screen listing")
        if not os.path.exists(path):
            raise AssertionError("the program ended: " + self.output())
        with open(path, encoding="utf-8", errors="replace") as listing:
            lines = [Element(line.rstrip("\n").split("\t")) for line in listing if line.strip()]
        os.unlink(path)
        return lines

    def find(self, text=None, kind=None, cls=None, id=None, enabled=None, within=None):
        """Every element on the screen that matches, in listing order."""
        found = []
        for e in self.elements():
            # The screen, the drawn texts and the cells of lists are asked for by their kind.
            if kind is None and e.kind in ("screen", "text", "cell", "check"):
                continue
            if text is not None and plain(e.text) != text:
                continue
            if kind is not None and e.kind != kind:
                continue
            if cls is not None and cls not in e.cls:
                continue
            if id is not None and e.id != id:
                continue
            if enabled is not None and e.enabled != enabled:
                continue
            if within is not None and not within.contains(e):
                continue
            found.append(e)
        return found

    def wait_for(self, timeout=20, **match):
        try:
            return wait_until(lambda: (self.find(**match) or [None])[0], timeout, 0.2, repr(match))
        except AssertionError as failure:
            raise AssertionError("%s; the screen: %s" % (failure, self.keep_screen("failed"))) from None

    def settled_pixels(self, within=None, timeout=30):
        """The screen once the program has drawn what it had to draw: two pictures of the screen (of
        the element `within` only, when given) alike, with a trip through the program's GUI thread
        before each (a screen listing: the program served every event that came before, its paints
        too). Gives the second picture, the whole screen, as (width, height, rows). A screen that
        keeps changing (a live transect) never settles: ask for the part that is to hold still."""
        last = [None]

        def alike():
            self.elements()
            picture = self.screen.pixels()
            part = picture[2] if within is None else crop(picture[2], within.x, within.y, within.w, within.h)
            settled = last[0] is not None and part == last[0]
            last[0] = part
            return picture if settled else None

        try:
            return wait_until(alike, timeout, 0.05, "the screen to hold still")
        except AssertionError as failure:
            raise AssertionError("%s; the screen: %s" % (failure, self.keep_screen("unsettled"))) from None

    def settled_screenshot(self, path, within=None, timeout=30):
        """settled_pixels, saved as a PNG."""
        width, height, rows = self.settled_pixels(within, timeout)
        write_png(path, width, height, rows)
        return width, height, rows

    def wait_for_picture(self, check, within=None, timeout=30, message="the picture"):
        """Waits until the settled screen passes check(rows) and gives it as (width, height, rows);
        on a time-out gives the last picture all the same, for the caller's assertions to say what it
        showed."""
        seen = [None]

        def passes():
            seen[0] = self.settled_pixels(within, timeout)
            return seen[0] if check(seen[0][2]) else None

        try:
            return wait_until(passes, timeout, 0.1, message)
        except AssertionError:
            return seen[0] if seen[0] is not None else self.screen.pixels()

    def keep_screen(self, name):
        """Saves what the screen shows (a PNG and the listing) beside the screenshots; gives the path."""
        path = os.path.join(SHOTS, "failures", "%s-%d" % (name, int(time.time() * 1000)))
        try:
            self.screen.screenshot(path + ".png")
            with open(path + ".txt", "w") as listing:
                listing.write("\n".join(repr(e) for e in self.elements()))
        except (AssertionError, OSError, subprocess.CalledProcessError) as problem:
            return "%s (incomplete: %s)" % (path, problem)
        return path + ".png"

    def click(self, timeout=20, **match):
        """Waits for an enabled element and clicks its centre through the X server."""
        match.setdefault("enabled", True)
        element = self.wait_for(timeout, **match)
        self.screen.click(*element.centre)
        return element

    def menu(self, *path):
        """Opens a menu of the menu bar and chooses the item (by their texts)."""
        self.click(kind="item", cls="QMenuBar", text=path[0])
        for item in path[1:]:
            self.click(kind="item", cls="QMenu", text=item)

    def waiting(self, listing=None):
        """The number of the wait for a worker the program is in (its GUI thread serves the screen
        and holds the operator's input back until the wait is over), as its screen listing (this
        one, or a new one) says; None while it waits for nothing."""
        for e in listing if listing is not None else self.elements():
            found = re.search(r" waiting (\d+)$", e.text) if e.kind == "screen" else None
            if found:
                return int(found.group(1))
        return None

    def current_tab(self):
        tabs = [t for t in self.find(kind="tab") if t.current]
        return tabs[0].id if tabs else -1

    def command(self, number):
        self._send("command %d" % number)

    def stop_noting_texts(self):
        """The program stops noting what its controls draw as text, as it runs for the operator (a
        benchmark's measure); screen listings no longer say how drawn texts fit."""
        self._send("texts off")

    def output(self):
        return self.terminal()[-3000:]

    def terminal(self):
        """Everything the start wrote to the terminal so far."""
        if not self.log.closed:
            self.log.flush()
        with open(self.log.name, errors="replace") as text:
            return text.read()

    def close(self, timeout=30):
        """Leaves the program as the operator does (Ctrl+Q, answering what it asks) and waits."""
        if self.process.poll() is None:
            try:
                self.screen.keys("ctrl+q")
            except subprocess.CalledProcessError:
                pass
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.terminate()
                self.process.wait(10)
        if self.control is not None:
            os.close(self.control)
            self.control = None
        if self.simulator:
            self.simulator.close()
        self.log.close()

    def remove(self):
        shutil.rmtree(self.temp, ignore_errors=True)
