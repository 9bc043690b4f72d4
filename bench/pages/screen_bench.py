#!/usr/bin/env python3
"""The real program through an X server, driven as the operator drives it (the acceptance suite's
driver: a virtual X server, clicks and keys through it, the instrument simulator on a
pseudo-terminal). Two measures:

  playback  A raw file of about 100 MiB (playback_bench's: the river transect again and again,
            renumbered, a frame damaged now and then, with the shipped settings as its configuration
            copy) replayed on the Playback page: the time from the file dialog's OK (the click
            through the X server) to the completion box mapped on the X server, and the program's
            processor time meanwhile. Each round pairs it with playback_bench replaying the same
            file with the same settings (the two in turns, one after the other, the order
            alternating), and gives the ratio of the two times.

  live      A moving-boat transect at the field rate (the simulator pinging the recorded river at
            10 ensembles per second): the processor time of the program's process over N
            ensembles, divided by N, in Digits (the page's first display), with the share of each
            of its threads. With --before, the program of another build tree (a build of an
            earlier commit) is measured in turns with this one, round by round, the order
            alternating.

The program runs as the operator runs it: from the click on, it notes no drawn texts for the
driver's screen listings. The program's processor time is its process's CPU clock (every thread's,
to the nanosecond; each thread's share from /proc); the simulator runs in a process of its own, so
its share is not counted. Wake-ups are counted thread by thread (bench/support/thread_counts.py), the
threads read as the stretch goes: a thread that ends during it (Qt's pooled threads leave after a
while idle) counts what it did in the stretch, so that the wake-ups printed are the sum of the
threads' printed beside them.

    bench/pages/screen_bench.py playback [--build DIR] [--rounds N] [--mib M] [--profile FILE]
    bench/pages/screen_bench.py live [--build DIR] [--before DIR] [--rounds N] [--ensembles N] [--profile FILE]

--build is a build tree with the program and the benchmarks (default build/bench); --profile FILE
records the program's samples over the measured stretch with perf (each round writes it again; the
profiler's own work shows in the figures); --wrap runs the program's start under a command.
"""
import argparse
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(PROJECT, "tests", "acceptance"))
sys.path.insert(0, os.path.join(PROJECT, "bench", "support"))

import driver  # noqa: E402
from driver import Program, Screen, recording, temp_base, wait_until  # noqa: E402
from flows import answer_box, choose_application, load_for_playback  # noqa: E402
from test_moving_boat import RIVER, enter_edge, set_up, status  # noqa: E402
from thread_counts import ThreadCounts  # noqa: E402


def use_build(build):
    """Points the driver at a build tree (the program, its start and the simulator)."""
    driver.BUILD = os.path.abspath(build)
    driver.SHOTS = os.path.join(driver.BUILD, "screen-bench")


def processor_seconds(pid):
    """Processor time of a process so far, every thread's (ended ones too), to the nanosecond: the
    process's own CPU clock. (The user and system times in /proc count clock ticks and split the
    total by where the ticks fell, which on a virtual machine moves from round to round of one
    build; only the total stands.)"""
    return time.clock_gettime(((~pid) << 3) | 2)  # the process's CPUCLOCK_SCHED clock


def program_pid(program):
    """The program's process: the start script execs the program when a display is given (under
    --wrap, a process below the wrapper's)."""

    def find(pid):
        try:
            with open("/proc/%d/comm" % pid) as comm:
                if comm.read().strip() == "Velmora":
                    return pid
            with open("/proc/%d/task/%d/children" % (pid, pid)) as children:
                for child in children.read().split():
                    found = find(int(child))
                    if found:
                        return found
        except OSError:
            pass
        return None

    return wait_until(lambda: find(program.process.pid), 60, 0.1, "the program's exec")


def shares(counts):
    """Each kind of thread's share of the processor time of a ThreadCounts stretch."""
    spent = counts.seconds()
    total = sum(spent.values()) or 1.0
    ranked = sorted(spent.items(), key=lambda item: -item[1])
    return ", ".join("%s %.0f%%" % (name, 100.0 * seconds / total) for name, seconds in ranked if seconds / total >= 0.01)


def wake_ups(counts):
    """The wake-ups of a ThreadCounts stretch: the process's, and each kind of thread's, the most
    first, which add up to the process's; then the threads that ended meanwhile."""
    woke = counts.wake_ups()
    ranked = sorted(woke.items(), key=lambda item: -item[1])
    listing = ", ".join("%s %d" % (name, count) for name, count in ranked if count)
    ended = counts.ended()
    if ended:
        listing += "; %d ended meanwhile (%s)" % (len(ended), ", ".join(sorted(set(ended))))
    return sum(woke.values()), listing


def median_and_range(values, unit="", digits=2):
    form = "%%.%df%s" % (digits, unit)
    return "median %s (%s to %s) over %d rounds" % (form % statistics.median(values), form % min(values),
                                                     form % max(values), len(values))


def load_average():
    with open("/proc/loadavg") as load:
        return " ".join(load.read().split()[:3])


class Profiler:
    """perf record on a process for the measured stretch (--profile FILE): samples of every thread
    with their call stacks, written to FILE when it stops."""

    def __init__(self, pid, path):
        self.process = None
        if path:
            events = os.environ.get("SCREEN_BENCH_PERF_EVENT")  # e.g. context-switches: where threads sleep
            self.process = subprocess.Popen(["perf", "record", "-q"] + (["-e", events, "-c", "1"] if events else
                                                                        ["-F", "2000"]) +
                                            ["--call-graph", "dwarf,32768", "-p", str(pid), "-o", path],
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        if self.process:
            self.process.send_signal(2)
            self.process.wait(120)


class MapWatcher:
    """The top-level windows mapped on an X server, with the time each one was mapped (xev on the
    root window, its lines read as they come)."""

    def __init__(self, screen):
        self.process = subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure"], env=screen.env,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.maps = []  # (monotonic time, window id)
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        mapped_at = None
        for line in self.process.stdout:
            if line.startswith("MapNotify event"):
                mapped_at = time.monotonic()
            elif mapped_at is not None:
                found = re.search(r"event 0x[0-9a-f]+, window (0x[0-9a-f]+)", line)
                if found:
                    with self.lock:
                        self.maps.append((mapped_at, found.group(1)))
                mapped_at = None

    def mapped_since(self, since):
        with self.lock:
            return [(at, window) for at, window in self.maps if at >= since]

    def close(self):
        self.process.terminate()
        self.process.wait(10)


def window_title(screen, window):
    out = subprocess.run(["xprop", "-id", window, "WM_NAME"], env=screen.env, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True).stdout
    found = re.search(r'= "(.*)"', out)
    return found.group(1) if found else ""


# --- playback ------------------------------------------------------------------------------------

def bench_replay(build, mib, keep_in=None):
    """playback_bench on the file of `mib` MiB: the replay's time and processor time, in seconds."""
    command = [os.path.join(build, "bin", "playback_bench"), str(mib)]
    if keep_in:
        command.append(keep_in)
    out = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout
    found = re.search(r"to the history row: ([\d.]+) s, \d+ ensembles/s \(processor time ([\d.]+) s, (\d+) wake-ups\)",
                      out)
    if not found or "equal, to the bit" not in out:
        raise RuntimeError("playback_bench did not replay the file whole:\n" + out)
    return float(found.group(1)), float(found.group(2)), int(found.group(3))


def program_replay(files, wrap, profile=None):
    """The program on a fresh device root replays the file from My Documents: the time from the
    file dialog's OK to the completion box on the X server, the program's processor time meanwhile
    and its threads' shares. The program is left alone from the click to the box: the box is seen
    by its window's map on the X server, not by asking the program."""
    screen = Screen(480, 640)
    program = None
    watcher = None
    try:
        program = Program(screen, simulator_args=[], wrapper=shlex.split(wrap) if wrap else ())
        choose_application(program, "Velmora")
        os.makedirs(program.documents, exist_ok=True)
        for name in ("100r.000", "100w.xml"):
            os.link(os.path.join(files, name), os.path.join(program.documents, name))
        pid = program_pid(program)
        # File > Load..., the file chosen, the pointer on OK: the click is all that is left. The
        # watcher is there before the dialog, whose map shows that it hears the X server.
        watcher = MapWatcher(screen)
        load_for_playback(program, "100r.000", confirm=False)
        wait_until(lambda: watcher.mapped_since(0.0), 30, 0.05, "the file dialog's map")
        dialog = program.wait_for(kind="window", cls="CFileOpenDialog")
        ok = program.wait_for(text="OK", within=dialog, enabled=True)
        screen.xdotool("mousemove", "--sync", *ok.centre)
        program.stop_noting_texts()
        titles = {}

        def completion_box():
            for at, window in watcher.mapped_since(clicked):
                if window not in titles:
                    titles[window] = window_title(screen, window)
                if titles[window] == "File Load Information":
                    return at
            return None

        profiler = Profiler(pid, profile)
        counts = ThreadCounts(pid)
        counts.start()
        cpu0 = processor_seconds(pid)
        clicked = time.monotonic()
        screen.xdotool("click", "1")

        def completion_box_seen():
            counts.sample()
            return completion_box()

        shown = wait_until(completion_box_seen, 600, 0.01, "the completion box")
        if os.environ.get("SCREEN_BENCH_TIMES"):  # the replay's span on CLOCK_MONOTONIC (perf record -k 1)
            print("replay span on the monotonic clock: %.6f %.6f" % (clicked, shown), flush=True)
        cpu = processor_seconds(pid) - cpu0
        counts.stop()
        profiler.stop()
        spread = "%d wake-ups (%s); %s" % (*wake_ups(counts), shares(counts))
        text = answer_box(program, "OK")
        if not text.startswith("Loading File Completed"):
            raise RuntimeError("the replay ended with %r" % text)
        return shown - clicked, cpu, spread
    finally:
        if watcher:
            watcher.close()
        if program:
            program.close()
            program.remove()
        screen.close()


def playback(args):
    build = os.path.abspath(args.build)
    use_build(build)
    files = tempfile.mkdtemp(prefix="velmora-screen-bench-", dir=temp_base())
    try:
        print("load average at the start: %s" % load_average())
        bench_replay(build, args.mib, files)  # the file, left for the program; a first, cold run
        rows = []
        for n in range(args.rounds):
            pair = {}
            order = ("bench", "program") if n % 2 == 0 else ("program", "bench")
            for which in order:
                if which == "bench":
                    pair["bench"] = bench_replay(build, args.mib)
                else:
                    pair["program"] = program_replay(files, args.wrap, args.profile)
            (bench_s, bench_cpu, bench_sleeps), (program_s, program_cpu, spread) = pair["bench"], pair["program"]
            rows.append((program_s / bench_s, program_s, bench_s, program_cpu, bench_cpu))
            print("round %d: program %.2f s (processor %.2f s, %s), playback_bench %.2f s (processor %.2f s, %d "
                  "wake-ups): %.2fx; load %s" % (n + 1, program_s, program_cpu, spread, bench_s, bench_cpu, bench_sleeps,
                                                 program_s / bench_s, load_average()), flush=True)
        print("program through the X server, file dialog's OK to the completion box: %s" %
              median_and_range([r[1] for r in rows], " s"))
        print("playback_bench, the same file and settings: %s" % median_and_range([r[2] for r in rows], " s"))
        print("program / playback_bench: %s (goal: at most 1.5x: %s)" %
              (median_and_range([r[0] for r in rows], "x"),
               "met" if statistics.median(r[0] for r in rows) <= 1.5 else "NOT met"))
        print("processor time: program %s, playback_bench's replay %s" %
              (median_and_range([r[3] for r in rows], " s"), median_and_range([r[4] for r in rows], " s")))
    finally:
        shutil.rmtree(files, ignore_errors=True)


# --- live ------------------------------------------------------------------------------------------

def live_transect(build, ensembles, wrap, profile=None):
    """One program of a build tree measuring a transect at 10 ensembles/s: processor time per
    ensemble in milliseconds over `ensembles` ensembles, and the threads' shares."""
    use_build(build)
    screen = Screen(480, 640)
    program = None
    try:
        program = Program(screen, simulator_args=["--file", recording(RIVER), "--rate", "100"],
                          wrapper=shlex.split(wrap) if wrap else ())
        choose_application(program, "Velmora")
        pid = program_pid(program)
        set_up(program, "River")
        program.click(kind="tab", text="DataCollection")
        program.click(text="Transect Start")
        enter_edge(program, "Left Edge", "5")
        wait_until(lambda: "Transect In Progress" in status(program), 60, 0.3, "the transect to run")
        program.wait_for(text="Transect Stop", enabled=True, timeout=30)
        simulator = program.simulator
        program.stop_noting_texts()
        simulator.wait_for_pings(20)  # past the start's work
        # From here the program is left alone: only the simulator is asked how far it has come.
        profiler = Profiler(pid, profile)
        sent0 = simulator.ensembles_sent()
        counts = ThreadCounts(pid)
        counts.start()
        cpu0 = processor_seconds(pid)
        target = sent0 + ensembles

        def pinged():
            # The threads are read as the ensembles come, so that one that ends keeps its count.
            counts.sample()
            sent = simulator.ensembles_sent()
            return sent if sent >= target else None

        sent1 = wait_until(pinged, 60 + 2 * ensembles * simulator.interval_ms / 1000.0, 0.1,
                           "%d ensembles from the simulator" % ensembles)
        cpu1 = processor_seconds(pid)
        counts.stop()
        profiler.stop()
        measured = sent1 - sent0
        if "Transect In Progress" not in status(program):
            raise RuntimeError("the transect did not run throughout: %r" % status(program))
        woke, listing = wake_ups(counts)
        return 1000.0 * (cpu1 - cpu0) / measured, "%.2f wake-ups per ensemble, %d in all: %s; %s" % (
            woke / measured, woke, listing, shares(counts))
    finally:
        if program:
            program.close()
            program.remove()
        screen.close()


def live(args):
    if not recording(RIVER):
        print("screen_bench: the recording %s is not beside the project" % RIVER)
        return
    builds = [("this build", os.path.abspath(args.build))]
    if args.before:
        builds.append(("before", os.path.abspath(args.before)))
    figures = {name: [] for name, _ in builds}
    print("load average at the start: %s" % load_average())
    for n in range(args.rounds):
        for name, build in builds if n % 2 == 0 else list(reversed(builds)):
            ms, spread = live_transect(build, args.ensembles, args.wrap, args.profile)
            figures[name].append(ms)
            print("round %d, %s (%s): %.2f ms per ensemble over %d ensembles at 10/s (%s); load %s" %
                  (n + 1, name, build, ms, args.ensembles, spread, load_average()), flush=True)
    for name, build in builds:
        print("%s: processor time per ensemble at 10 ensembles/s: %s" % (name, median_and_range(figures[name], " ms")))
    mine = statistics.median(figures["this build"])
    print("goal: at most 1 ms per ensemble: %s" % ("met" if mine <= 1.0 else "NOT met"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("measure", choices=("playback", "live"))
    parser.add_argument("--build", default=os.path.join(PROJECT, "build", "bench"))
    parser.add_argument("--before", help="live: the build tree of an earlier commit, measured in turns")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--mib", type=float, default=100.0)
    parser.add_argument("--ensembles", type=int, default=300)
    parser.add_argument("--wrap", help="a command the program's start runs under")
    parser.add_argument("--profile", help="perf record's samples of the program over the measured stretch, to this "
                        "file (the last round's)")
    args = parser.parse_args()
    if args.measure == "playback":
        playback(args)
    else:
        live(args)


if __name__ == "__main__":
    main()
