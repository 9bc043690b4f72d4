"""Runs the acceptance tests side by side: each test in a process of its own (its own X server,
simulator, device root and runtime folder, as the driver makes them), JOBS at a time, the slowest
first, so that the last to start are short ones. Each test's output goes to a log of its own; a line
says how each one ended as it ends, and a summary at the end names what failed with the end of its
log.

    python3 parallel.py [JOBS]

Every test_*.py of this folder is found by itself. How long each test took is kept beside the
screenshots (durations.txt) and orders the next run; a test without a time of its own there takes
the one in this folder's durations.txt, and a test known to neither starts first (a new test may
well be a long one).
"""
import os
import signal
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from driver import SHOTS  # noqa: E402  (the folder the screenshots go to)

KEPT = os.path.join(SHOTS, "durations.txt")
SEED = os.path.join(HERE, "durations.txt")
LOGS = os.path.join(SHOTS, "logs")
# How long one test may take before it is taken for hung and ended (failed).
LIMIT = int(os.environ.get("VELMORA_ACCEPTANCE_TEST_LIMIT", "1800"))


def test_ids():
    """Every test of the suite, as unittest names it (module.Class.test)."""
    ids = []

    def walk(suite):
        for item in suite:
            if isinstance(item, unittest.TestSuite):
                walk(item)
            elif isinstance(item, unittest.loader._FailedTest):
                raise SystemExit("the acceptance tests could not be loaded: %s" % item._exception)
            else:
                ids.append(item.id())

    walk(unittest.defaultTestLoader.discover(HERE, pattern="test_*.py", top_level_dir=HERE))
    return ids


def read_durations(path):
    durations = {}
    try:
        with open(path) as lines:
            for line in lines:
                fields = line.split()
                if len(fields) == 2 and not line.startswith("#"):
                    durations[fields[1]] = float(fields[0])
    except OSError:
        pass
    return durations


def write_durations(path, durations):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    part = "%s.%d.new" % (path, os.getpid())
    with open(part, "w") as out:
        out.write("# seconds test (the acceptance runner's last times, the slowest first)\n")
        for name, seconds in sorted(durations.items(), key=lambda item: -item[1]):
            out.write("%.0f %s\n" % (seconds, name))
    os.replace(part, path)


def end_session(process):
    """Ends a test's process and everything it started, and waits for it."""
    try:
        os.killpg(process.pid, signal.SIGTERM)
        process.wait(10)
    except (ProcessLookupError, subprocess.TimeoutExpired):
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()


def verdict(code, log):
    """ok, skipped or FAILED, from the exit status and unittest's last line."""
    if code != 0:
        return "FAILED"
    with open(log, errors="replace") as text:
        tail = text.read()[-400:]
    return "skipped" if "OK (skipped=" in tail else "ok"


def main():
    jobs = max(1, int(sys.argv[1]) if len(sys.argv) > 1 else os.cpu_count() or 1)
    ids = test_ids()
    known = read_durations(SEED)
    known.update(read_durations(KEPT))
    # The slowest first; tests without a time first of all.
    order = sorted(ids, key=lambda name: -known.get(name, float("inf")))
    os.makedirs(LOGS, exist_ok=True)
    print("%d acceptance tests, %d at a time, the slowest first; logs in %s" % (len(ids), jobs, LOGS), flush=True)

    start = time.monotonic()
    waiting, running, results = list(order), [], {}
    try:
        while waiting or running:
            while waiting and len(running) < jobs:
                name = waiting.pop(0)
                log = os.path.join(LOGS, name + ".log")
                with open(log, "w") as out:
                    # A session of its own: a test that outlives its limit is ended with everything it
                    # started (its X server, the program, the simulator).
                    process = subprocess.Popen([sys.executable, "-m", "unittest", "-v", name], cwd=HERE, stdout=out,
                                               stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                               start_new_session=True)
                running.append((process, name, log, time.monotonic()))
            time.sleep(0.2)
            for entry in list(running):
                process, name, log, began = entry
                seconds = time.monotonic() - began
                if process.poll() is None:
                    if seconds < LIMIT:
                        continue
                    end_session(process)
                    with open(log, "a") as out:
                        out.write("\nFAIL: %s: still running after %d s, ended\n" % (name, LIMIT))
                running.remove(entry)
                results[name] = (verdict(process.returncode, log), seconds, log)
                print("%-7s %5.0f s  %s" % (results[name][0], seconds, name), flush=True)
    finally:
        for process, _, _, _ in running:
            end_session(process)

    finished = read_durations(KEPT)
    finished.update({name: seconds for name, (_, seconds, _) in results.items()})
    write_durations(KEPT, {name: finished[name] for name in ids if name in finished})
    failed = [name for name in order if results[name][0] == "FAILED"]
    skipped = [name for name in order if results[name][0] == "skipped"]
    for name in failed:
        with open(results[name][2], errors="replace") as text:
            lines = text.read().splitlines()
        print("\n==== %s (%s)" % (name, results[name][2]))
        print("\n".join(lines[-60:]))
    print("\nRan %d acceptance tests in %.0f s, %d at a time: %d passed, %d skipped, %d failed"
          % (len(ids), time.monotonic() - start, jobs, len(ids) - len(failed) - len(skipped), len(skipped),
             len(failed)))
    for name in failed:
        print("FAIL: " + name)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
