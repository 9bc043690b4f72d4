"""What each thread of another process does over a measured stretch: its wake-ups (the times it went
to sleep, voluntary context switches: each is a wake-up later) and its processor time, from /proc.

A thread is read at the stretch's start, at every sample() meanwhile and at its end, and known by
its id and start time (an id the system gives again to a new thread is another thread). Each thread
counts what it did between its first and its last reading: one that ends during the stretch keeps
its last reading (its history before the stretch never counts against the others), and one that
begins during it counts from nothing. So the process's figures are the sum of its threads', to the
last wake-up; what a thread did after its last reading and before it ended is all that is missed,
which sampling often keeps small.
"""
import os
import re
import time


def thread_kind(name):
    """Numbered threads of one kind ("QXcbEventQueue", "worker 3") count as one."""
    return re.sub(r"[\s#:_-]*\d+$", "", name) or name


class Reading:
    __slots__ = ("name", "wake_ups", "nanoseconds")

    def __init__(self, name, wake_ups, nanoseconds):
        self.name, self.wake_ups, self.nanoseconds = name, wake_ups, nanoseconds


def read_threads(pid, proc="/proc"):
    """Every living thread of a process: {(id, start time): Reading}. A thread that ends while it is
    read is left out."""
    threads = {}
    tasks = os.path.join(proc, str(pid), "task")
    try:
        ids = os.listdir(tasks)
    except OSError:
        return threads  # the process has ended
    for tid in ids:
        try:
            with open(os.path.join(tasks, tid, "stat")) as stat:
                # The fields after the name, which may hold blanks and brackets: the start time is
                # the 22nd field of the line, the 20th after the name.
                started = int(stat.read().rsplit(")", 1)[1].split()[19])
            with open(os.path.join(tasks, tid, "status")) as status:
                text = status.read()
            with open(os.path.join(tasks, tid, "schedstat")) as schedstat:
                nanoseconds = int(schedstat.read().split()[0])
            name = text.split("Name:", 1)[1].split("\n", 1)[0].strip()
            wake_ups = int(text.split("voluntary_ctxt_switches:", 1)[1].split()[0])
        except (OSError, IndexError, ValueError):
            continue
        threads[(int(tid), started)] = Reading(name, wake_ups, nanoseconds)
    return threads


class ThreadCounts:
    """The threads of a process over a stretch: start(), sample() as often as the measure allows
    (at most every `every` seconds it reads), stop(); then wake_ups() and seconds() by thread kind,
    whose sums are the process's."""

    def __init__(self, pid, proc="/proc", every=0.1):
        self.pid, self.proc, self.every = pid, proc, every
        self.first, self.last, self.read_at, self.living = {}, {}, None, set()

    def start(self):
        self.first = read_threads(self.pid, self.proc)
        self.last = dict(self.first)
        self.living = set(self.first)
        self.read_at = time.monotonic()

    def sample(self):
        """Reads the threads again when `every` seconds have passed since the last reading."""
        if time.monotonic() - self.read_at >= self.every:
            self._read()

    def stop(self):
        self._read()

    def _read(self):
        threads = read_threads(self.pid, self.proc)
        for key, reading in threads.items():
            self.first.setdefault(key, Reading(reading.name, 0, 0))  # began during the stretch
            self.last[key] = reading
        self.living = set(threads)
        self.read_at = time.monotonic()

    def ended(self):
        """The kinds of the threads that were gone at the last reading, one entry per thread."""
        return sorted(thread_kind(self.last[key].name) for key in self.last if key not in self.living)

    def _by_kind(self, field):
        spent = {}
        for key, last in self.last.items():
            kind = thread_kind(last.name)
            spent[kind] = spent.get(kind, 0) + getattr(last, field) - getattr(self.first[key], field)
        return spent

    def wake_ups(self):
        """Each kind of thread's wake-ups over the stretch: {kind: count}."""
        return self._by_kind("wake_ups")

    def seconds(self):
        """Each kind of thread's processor time over the stretch: {kind: seconds}."""
        return {kind: ns / 1e9 for kind, ns in self._by_kind("nanoseconds").items()}
