#!/usr/bin/env python3
"""thread_counts on a planted /proc: a process's threads read at a stretch's start, at its samples
and at its end, some of them ending or beginning in between. Each thread counts what it did in the
stretch, and the kinds' figures add up to the process's."""
import os
import shutil
import tempfile
import unittest

from thread_counts import ThreadCounts

PID = 4242
MAIN, POOLED = "Velmora", "Thread (pooled)"

# (what the stretch holds, the readings from its start to its end: each {thread id: (start time,
# name, wake-ups, processor nanoseconds)}, each kind's wake-ups over it, the kinds that ended in it)
CASES = [
    ("a pooled thread that ends keeps what it did in the stretch, not its history before",
     [{1: (10, MAIN, 100, 0), 2: (20, POOLED, 5000, 0)},
      {1: (10, MAIN, 130, 0), 2: (20, POOLED, 5004, 0)},
      {1: (10, MAIN, 160, 0)}],
     {MAIN: 60, POOLED: 4}, [POOLED]),
    ("a thread that begins in the stretch counts from nothing",
     [{1: (10, MAIN, 100, 0)},
      {1: (10, MAIN, 110, 0), 3: (40, "worker 3", 7, 0)},
      {1: (10, MAIN, 120, 0), 3: (40, "worker 3", 9, 0)}],
     {MAIN: 20, "worker": 9}, []),
    # Its name holds brackets, as a pooled thread's does: the start time is read after them.
    ("an id given again to a new thread is another thread",
     [{1: (10, MAIN, 100, 0), 2: (20, POOLED, 5000, 0)},
      {1: (10, MAIN, 110, 0), 2: (20, POOLED, 5003, 0)},
      {1: (10, MAIN, 120, 0), 2: (90, POOLED, 2, 0)}],
     {MAIN: 20, POOLED: 5}, [POOLED]),
    ("numbered threads of one kind count as one, each from its own start",
     [{1: (10, MAIN, 100, 0), 5: (30, "QXcbEventQueue 1", 50, 0), 6: (31, "QXcbEventQueue 2", 900, 0)},
      {1: (10, MAIN, 100, 0), 5: (30, "QXcbEventQueue 1", 58, 0), 6: (31, "QXcbEventQueue 2", 901, 0)}],
     {MAIN: 0, "QXcbEventQueue": 9}, []),
]


class PlantedProc:
    """A /proc of one process whose threads are written reading by reading."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="velmora-thread-counts-")
        self.tasks = os.path.join(self.root, str(PID), "task")
        os.makedirs(self.tasks)

    def hold(self, threads):
        for tid in os.listdir(self.tasks):
            shutil.rmtree(os.path.join(self.tasks, tid))
        for tid, (started, name, wake_ups, nanoseconds) in threads.items():
            folder = os.path.join(self.tasks, str(tid))
            os.makedirs(folder)
            fields = ["S"] + ["0"] * 49
            fields[19] = str(started)  # the 22nd field of the line
            with open(os.path.join(folder, "stat"), "w") as stat:
                stat.write("%d (%s) %s\n" % (tid, name, " ".join(fields)))
            with open(os.path.join(folder, "status"), "w") as status:
                status.write("Name:\t%s\nState:\tS (sleeping)\nvoluntary_ctxt_switches:\t%d\n"
                             "nonvoluntary_ctxt_switches:\t3\n" % (name, wake_ups))
            with open(os.path.join(folder, "schedstat"), "w") as schedstat:
                schedstat.write("%d 0 0\n" % nanoseconds)

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


def run_stretch(readings):
    proc = PlantedProc()
    try:
        counts = ThreadCounts(PID, proc=proc.root, every=0.0)
        proc.hold(readings[0])
        counts.start()
        for reading in readings[1:-1]:
            proc.hold(reading)
            counts.sample()
        proc.hold(readings[-1])
        counts.stop()
        return counts
    finally:
        proc.remove()


class ThreadCountsTest(unittest.TestCase):
    def test_each_thread_counts_what_it_did_in_the_stretch(self):
        for what, readings, woke, ended in CASES:
            with self.subTest(what):
                counts = run_stretch(readings)
                self.assertEqual(counts.wake_ups(), woke)
                self.assertEqual(counts.ended(), ended)

    def test_processor_time_of_a_thread_that_ended_counts_its_part(self):
        counts = run_stretch([{1: (10, MAIN, 0, 2_000_000_000), 2: (20, POOLED, 0, 9_000_000_000)},
                              {1: (10, MAIN, 0, 2_500_000_000), 2: (20, POOLED, 0, 9_250_000_000)},
                              {1: (10, MAIN, 0, 3_000_000_000)}])
        self.assertEqual(counts.seconds(), {MAIN: 1.0, POOLED: 0.25})


if __name__ == "__main__":
    unittest.main()
