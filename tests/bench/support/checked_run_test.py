#!/usr/bin/env python3
"""bench/checked_run.sh on planted benchmarks: small shell commands that end as a benchmark may end
(a figure, a refusal, a crash, the shared recordings said to be absent). The script is run from a
scratch tree of its own, a project folder with the script and a shared/data folder beside it that
holds the recordings a case puts there, so that "absent" is what the case makes it."""
import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.environ.get('VELMORA_SOURCE_DIR') or os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))))
RECORDING = 'river-1200k-5beam-variable-cells.pd0'
ABSENT = 'echo "planted_bench: the shared recordings are absent"'
SKIPPED, FAILED = 77, 1

# (what the case is, the recordings the shared folder holds, checked_run.sh's arguments before "--",
# the planted benchmark's shell text, the script's exit status, a piece of its last line)
CASES = [
    # Skipped only where what the benchmark needs is indeed absent and it said so cleanly.
    ('absent, said cleanly', [], ['ok', '--needs', RECORDING], ABSENT, SKIPPED,
     'SKIPPED: sh -c %s: the shared recordings are absent: %s' % (ABSENT, RECORDING)),
    ('absent, a refusal expected, said cleanly', [], ['refused', '--needs', RECORDING], ABSENT, SKIPPED, 'SKIPPED:'),
    ('one of two absent', ['earth-600k-bt.000'], ['ok', '--needs', 'earth-600k-bt.000', '--needs', RECORDING],
     ABSENT, SKIPPED, 'absent: ' + RECORDING),
    # Said, and then something else went wrong: a failure, however the recordings stand.
    ('said, then a crash', [], ['ok', '--needs', RECORDING], ABSENT + '; kill -SEGV $$', FAILED,
     'it said the shared recordings are absent, and it was ended by signal 11'),
    ('said, then an abort', [], ['refused', '--needs', RECORDING], ABSENT + '; kill -ABRT $$', FAILED,
     'it was ended by signal 6'),
    ('said, then a status of its own', [], ['ok', '--needs', RECORDING], ABSENT + '; exit 3', FAILED,
     'it said the shared recordings are absent, and it ended with status 3'),
    ('said, with the recordings there', [RECORDING], ['ok', '--needs', RECORDING], ABSENT, FAILED,
     'but they are there'),
    ('said by a benchmark that needs none', [], ['ok'], ABSENT, FAILED, 'but it needs none (--needs)'),
    ('said, leaving a file behind', [], ['ok', '--needs', RECORDING], 'touch "$TMPDIR/left"; ' + ABSENT, FAILED,
     'it left behind in its temporary folder: left'),
    # The runs that say nothing of the recordings: as before.
    ('a figure', [RECORDING], ['ok', '--needs', RECORDING, '--shows', 'median'], 'echo "median 1.2 ms"', 0, None),
    ('a figure, the recordings absent but not needed', [], ['ok'], 'echo "median 1.2 ms"', 0, None),
    ('a refusal', [], ['refused', '--never-shows', 'median'], 'echo "never arrived"; exit 1', 0, None),
    ('a refusal expected, a figure given', [], ['refused'], 'echo "median"', FAILED,
     'it ended with status 0, not 1 (a refusal)'),
    ('a crash where a figure was expected', [], ['ok'], 'kill -SEGV $$', FAILED, 'it was ended by signal 11, not 0'),
    ('a crash where a refusal was expected', [], ['refused'], 'kill -SEGV $$', FAILED,
     'it was ended by signal 11, not 1 (a refusal)'),
    ('a text never shown', [], ['ok', '--shows', 'median'], 'true', FAILED, 'it never showed "median"'),
    ('a text shown that must not be', [], ['ok', '--never-shows', 'median'], 'echo median', FAILED,
     'it showed "median"'),
    ('a file left behind', [], ['ok'], 'touch "$TMPDIR/left"', FAILED, 'it left behind in its temporary folder: left'),
]


class CheckedRunTest(unittest.TestCase):
    def run_case(self, recordings, arguments, benchmark):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, 'project', 'bench'))
            script = os.path.join(root, 'project', 'bench', 'checked_run.sh')
            shutil.copy(os.path.join(SOURCE, 'bench', 'checked_run.sh'), script)
            os.makedirs(os.path.join(root, 'shared', 'data'))
            for name in recordings:
                open(os.path.join(root, 'shared', 'data', name), 'wb').close()
            result = subprocess.run(['sh', script] + arguments + ['--', 'sh', '-c', benchmark],
                                    capture_output=True, text=True, timeout=60, check=False)
            return result.returncode, result.stdout + result.stderr

    def test_planted_benchmarks(self):
        for what, recordings, arguments, benchmark, status, told in CASES:
            with self.subTest(what):
                code, output = self.run_case(recordings, arguments, benchmark)
                self.assertEqual(code, status, output)
                last = output.strip().split('\n')[-1] if output.strip() else ''
                if told:
                    self.assertIn(told, last, output)
                if status == FAILED:
                    self.assertTrue(last.startswith('FAILED: '), output)


if __name__ == '__main__':
    unittest.main()
