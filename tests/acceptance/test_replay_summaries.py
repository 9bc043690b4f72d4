"""One recording replayed ten times by programs that run side by side, each replay with its summary
saved after it: every summary is the same, and its instrument values are those of the recording's
last ensemble, however the load on the machine made the program's threads hand the ensembles on."""
import os
import shutil
import unittest
from concurrent.futures import ThreadPoolExecutor

import ensembles
from driver import recording
from flows import find_files, start_program
from test_moving_boat import replay, save_summary, set_up

EARTH = "earth-600k-bt.000"
# Programs side by side, and the replays each one makes: ten in all.
PROGRAMS = 5
REPLAYS_EACH = 2


def replays(program, copies):
    """The program replays copies of the recording, each under a name of its own (a file named as
    the one replayed before would keep the History page's rows) with the configuration saved on
    the Setup page as its configuration copy, and saves the summary after each: gives the
    summaries, each as its elements' texts by their paths, the names of its copy's files taken
    out."""
    with open(os.path.join(program.documents, "Earth.xml"), encoding="utf-8") as saved:
        configuration = saved.read()
    summaries = []
    for copy in copies:
        shutil.copy(recording(EARTH), os.path.join(program.documents, "%s000r.000" % copy))
        with open(os.path.join(program.documents, "%s000w.xml" % copy), "w", encoding="utf-8") as out:
            out.write(configuration)
        row = replay(program, "%s000r.000" % copy)
        assert row[0] == "000", row
        for old in find_files(program.root, "Summary File.xml"):
            os.remove(old)
        summary = save_summary(program)
        block = summary.find("Transect_000")
        for tag, name in (("Name", "%s000r.000" % copy), ("ConfigFileName", "%s000w.xml" % copy)):
            element = block.find(tag)
            assert element.text == name, (tag, element.text)
            block.remove(element)
        summaries.append({"/".join((block.tag, element.tag)): element.text
                          for block in summary for element in block})
    return summaries


@unittest.skipUnless(recording(EARTH), "the recording %s is not beside the project" % EARTH)
class ReplaySummaries(unittest.TestCase):
    def test_ten_replays_side_by_side_give_one_summary_from_the_last_ensemble(self):
        programs = [start_program(self, "Velmora") for _ in range(PROGRAMS)]
        with ThreadPoolExecutor(PROGRAMS) as pool:
            list(pool.map(lambda program: set_up(program, "Earth"), programs))
            names = [["Earth%s%d" % (chr(ord("A") + p), r) for r in range(REPLAYS_EACH)] for p in range(PROGRAMS)]
            summaries = [s for each in pool.map(replays, programs, names) for s in each]
        self.assertEqual(len(summaries), PROGRAMS * REPLAYS_EACH)
        first = summaries[0]
        for i, summary in enumerate(summaries):
            differing = {path: (first.get(path), summary.get(path)) for path in set(first) | set(summary)
                         if first.get(path) != summary.get(path)}
            self.assertEqual(differing, {}, "replay %d of %d against the first" % (i + 1, len(summaries)))
        # The instrument values are the recording's last ensemble's.
        with open(recording(EARTH), "rb") as data:
            last = ensembles.split(data.read())[0][-1]
        self.assertEqual(first["Transect_000/Mean_Temperature_Q4HCH4Q"], "%.2f" % ensembles.temperature_of(last))
        for program in programs:
            program.close()
            self.assertEqual(program.process.returncode, 0, program.output())


if __name__ == "__main__":
    unittest.main()
