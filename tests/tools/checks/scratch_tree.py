"""Runs a source check of tools/ on a scratch tree of planted files, or on the real tree."""
import os
import shutil
import subprocess
import sys
import tempfile

# What every check of tools/ imports: copied beside the check into each scratch tree.
SHARED = [os.path.join('tools', 'source_text.py')]
SOURCE = os.environ.get('VELMORA_SOURCE_DIR') or os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.abspath(__file__)))))


def run_on(root, check):
    result = subprocess.run([sys.executable, os.path.join(root, 'tools', check)],
                            capture_output=True, text=True, check=False)
    return result.returncode, result.stdout + result.stderr


def run_planted(check, files):
    """The check's exit code and output on a scratch tree holding tools/<check>, the module it shares
    with the other checks, and files, which maps each path to its text, or to None for a copy of the
    real tree's file."""
    with tempfile.TemporaryDirectory() as root:
        shared = [(path, None) for path in SHARED]
        for path, text in [(os.path.join('tools', check), None)] + shared + list(files.items()):
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            if text is None:
                shutil.copy(os.path.join(SOURCE, path), full)
            else:
                with open(full, 'w', encoding='utf-8') as out:
                    out.write(text)
        return run_on(root, check)


def run_on_tree(check):
    return run_on(SOURCE, check)
