"""Storage: a card linked into the device root is the running program's storage card (the data
folder of a configuration without a file of its own is made on it), and a configuration loaded
from a folder that keeps its files only in memory (a tmpfs) asks before any data go there. A
summary exported onto a full card leaves no file there and says why.

The card is a folder mounted for the program alone: the program runs in a mount namespace of its
own (unshare), where the card's folder is bound onto the place the device root's link points at
(the full card: a small tmpfs mounted over My Documents)."""
import os
import shutil
import subprocess
import tempfile
import unittest

from driver import SHOTS, temp_base, wait_until
from flows import answer_box, box_text, save_configuration_as, start_program
from test_files import can_mount_a_card


def mounts_for_the_program():
    """Whether a mount namespace can be made here, and /dev/shm is a tmpfs."""
    if not shutil.which("unshare") or not os.path.isdir("/dev/shm"):
        return False
    with open("/proc/self/mounts") as mounts:
        if not any(line.split()[1:3] == ["/dev/shm", "tmpfs"] for line in mounts):
            return False
    return subprocess.run(["unshare", "--mount", "true"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


@unittest.skipUnless(mounts_for_the_program(), "no mount namespace or no tmpfs at /dev/shm on this machine")
class StorageCard(unittest.TestCase):
    def test_a_card_linked_into_the_root_is_found_and_a_tmpfs_folder_is_warned_of(self):
        temp = tempfile.mkdtemp(prefix="velmora-storage-", dir=temp_base())
        self.addCleanup(shutil.rmtree, temp, True)
        card = os.path.join(temp, "card")   # what the card holds
        slot = os.path.join(temp, "slot")   # where it is mounted, for the program alone
        ram = tempfile.mkdtemp(prefix="velmora-acceptance-", dir="/dev/shm")  # memory only
        self.addCleanup(shutil.rmtree, ram, True)
        root = os.path.join(temp, "root")
        for folder in (card, slot, root):
            os.makedirs(folder)
        os.symlink(slot, os.path.join(root, "Storage Card"))
        os.symlink(ram, os.path.join(root, "RAM Disk"))
        mount_card = ["unshare", "--mount", "sh", "-c", 'mount --bind "$1" "$2" && shift 2 && exec "$@"',
                      "mount-card", card, slot]

        program = start_program(self, "Velmora", root=root, wrapper=mount_card)

        # The factory default names no file of its own: its data folder is made on the card.
        program.click(kind="tab", text="Setup")
        program.click(text="Configuration File")
        program.click(kind="item", text="Factory Default")
        program.wait_for(id=6213, text="Factory Defaults Loaded")
        wait_until(lambda: os.path.isdir(os.path.join(card, "Quellin Instruments", "Project Files")), 20, 0.3,
                   "the data folder on the card")
        self.assertFalse(os.path.exists(os.path.join(root, "My Documents", "Quellin Instruments")))

        # Saved in My Documents (on the disk): nothing is asked.
        save_configuration_as(program, "My Documents", "Lake")

        # The same configuration from the memory-only folder: the operator is warned and declines.
        shutil.copy(os.path.join(root, "My Documents", "Lake.xml"), os.path.join(ram, "Lake.xml"))
        program.click(text="Configuration File")
        program.click(kind="item", text="Load...")
        dialog = program.wait_for(kind="window", cls="CFileOpenDialog")
        program.click(kind="row", text="RAM Disk", within=dialog)
        row = wait_until(lambda: [r for r in program.find(kind="row", within=dialog)
                                  if r.text.startswith("Lake.xml |") and r.w > 0], 10, 0.3, "Lake.xml")[0]
        program.screen.click(*row.centre)
        program.click(text="OK", within=dialog)
        warning = answer_box(program, "No")
        self.assertIn("LOSS OF DATA", warning)
        self.assertFalse(os.path.exists(os.path.join(ram, "Quellin Instruments")))
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())


@unittest.skipUnless(can_mount_a_card(), "no mount namespace of this user's own on this machine")
class FullCard(unittest.TestCase):
    def test_a_summary_exported_onto_a_full_card_leaves_no_file_and_says_why(self):
        parent = tempfile.mkdtemp(prefix="velmora-card-", dir=temp_base())
        self.addCleanup(shutil.rmtree, parent, True)
        root = os.path.join(parent, "root")
        documents = os.path.join(root, "My Documents")
        os.makedirs(documents)
        card = ["unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
                'mount -t tmpfs -o size=256k tmpfs "$0" && exec "$@"', documents]
        program = start_program(self, "Section-by-Section", root=root, wrapper=card)

        # What the program sees of My Documents (the card lives in its own mount namespace), filled
        # to the last byte.
        seen = "/proc/%d/root%s" % (program.process.pid, documents)
        filler = os.open(os.path.join(seen, "filler.bin"), os.O_WRONLY | os.O_CREAT, 0o644)
        try:
            while os.write(filler, b"\0" * 4096) > 0:
                pass
        except OSError:
            pass  # full
        finally:
            os.close(filler)
        before = sorted(os.listdir(seen))

        # History: Measurement > Export Summary..., into My Documents under the name proposed.
        program.click(kind="tab", text="History")
        program.click(id=5267)
        program.click(kind="item", text="Export Summary...")
        save = program.wait_for(kind="window", cls="CFileSaveDialog")
        program.click(kind="row", text="My Documents", within=save)
        name = wait_until(lambda: [e.text for e in program.find(id=6314, within=save) if e.text.endswith(".csv")],
                          10, 0.2, "the proposed name")[0]
        program.click(text="OK", within=save)
        said = wait_until(lambda: box_text(program), 30, 0.3, "the failed export to be told")
        program.settled_screenshot(os.path.join(SHOTS, "storage-full-card-export.png"))
        self.assertEqual(said, "Attempt to save summary CSV file \\My Documents\\%s failed with error = 28.\n"
                               "No space left on device" % name)
        answer_box(program, "OK")
        # Nothing of the export is on the card: no file cut short, no empty style sheet.
        self.assertEqual(sorted(os.listdir(seen)), before)
        program.close()
        self.assertEqual(program.process.returncode, 0, program.output())
