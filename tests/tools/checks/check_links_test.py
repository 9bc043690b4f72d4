#!/usr/bin/env python3
"""cmake/Layers.cmake on planted links: each case is a scratch project holding the real
tools/layers.txt and cmake/Layers.cmake and two libraries, one in each of two folders, the first
linking the second; its configuration must stop on a link that points up a layer or across folders
that a "separate" line keeps apart, and go through on one that stays on its layer or goes down."""
import os
import shutil
import subprocess
import tempfile
import unittest

from scratch_tree import SOURCE

# (the linking library's folder, the linked library's folder, whether the configuration stops)
CASES = [
    ('pages/station/run', 'pages/transect/datacollection', True),
    ('pages/transect/module', 'pages/station/control', True),
    ('pages/toolkit/tab_control', 'pages/transect/module', True),
    ('link/compass', 'discharge/engine', True),
    ('pages/station/run', 'pages/toolkit/tab_control', False),
    ('pages/transect/module', 'pages/toolkit/history', False),
    ('pages/station/run', 'pages/station/measurement', False),
    ('app', 'pages/transect/module', False),
]

PROJECT = '''cmake_minimum_required(VERSION 3.25)
project(planted NONE)
include(cmake/Layers.cmake)
add_subdirectory({linked})
add_subdirectory({linking})
velmora_check_layers()
'''


def configure(linking, linked):
    """The exit code and output of configuring a scratch project where a library in `linking`
    links one in `linked`."""
    with tempfile.TemporaryDirectory() as root:
        for path in ('cmake/Layers.cmake', 'tools/layers.txt'):
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            shutil.copy(os.path.join(SOURCE, path), os.path.join(root, path))
        sources = {
            'CMakeLists.txt': PROJECT.format(linking=linking, linked=linked),
            f'{linked}/CMakeLists.txt': 'add_library(Linked INTERFACE)\n',
            f'{linking}/CMakeLists.txt': 'add_library(Linking INTERFACE)\n'
                                          'target_link_libraries(Linking INTERFACE Linked)\n',
        }
        for path, text in sources.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), 'w', encoding='utf-8') as out:
                out.write(text)
        result = subprocess.run([os.environ.get('VELMORA_CMAKE', 'cmake'), '-S', root, '-B', os.path.join(root, 'build')],
                                capture_output=True, text=True, check=False)
        return result.returncode, result.stdout + result.stderr


class CheckLinksTest(unittest.TestCase):
    def test_planted_links(self):
        for linking, linked, stops in CASES:
            with self.subTest(linking=linking, linked=linked):
                code, output = configure(linking, linked)
                self.assertEqual(code != 0, stops, output)
                if stops:
                    self.assertIn(f'Linking ({linking}) links Linked ({linked})', output)


if __name__ == '__main__':
    unittest.main()
