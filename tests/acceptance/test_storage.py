"""Storage: a card linked into the device root is the running program's storage card (the data
folder of a configuration without a file of its own is made on it), and a configuration loaded
from a folder that keeps its files only in memory (a tmpfs) asks before any data go there.

The card is a folder mounted for the program alone: the program runs in a mount namespace of its
own (unshare), where the card's folder is bound onto the place the device root's link points at."""
import os
import shutil
import subprocess
import tempfile
import unittest

from driver import temp_base, wait_until
from flows import answer_box, save_configuration_as, start_program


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
