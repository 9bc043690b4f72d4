#!/usr/bin/env python3
"""tools/check-layers.py on planted includes: each case is a scratch tree holding the check, the
real tools/layers.txt and one source file; the check must fail on an include that reaches up, in
whatever spelling, and pass on one that stays on its layer or goes down."""
import unittest

from scratch_tree import run_on_tree, run_planted

# (the including file, its include line, other files of the tree (a path, or a path and its text),
# whether the check fails)
CASES = [
    ('link/compass/a.cpp', '#include "pages/transect/control/control_core.h"', [], True),
    ('link/compass/a.cpp', '#include "../../pages/transect/control/control_core.h"', [], True),
    ('link/compass/a.cpp', '#include "./../../pages/toolkit/b.h"', [], True),
    ('link/compass/a.cpp', '# include "../../discharge/engine/x.h"', [], True),
    ('platform/text/a.cpp', '#include "../../framework/include/records.h"', [], True),
    ('pages/toolkit/compass/a.cpp', '#include "../../transect/exchange/b.h"', [], True),
    # Angle brackets: the compiler finds a project path from the root of the sources all the same.
    ('link/compass/a.cpp', '#include <pages/toolkit/foundation/b.h>', [], True),
    ('managers/hardware/a.h', '#include <discharge/engine/x.h>', [], True),
    # A path that climbs out of a folder and into another is the folder it lands in.
    ('link/compass/a.cpp', '#include "link/../pages/toolkit/b.h"', [], True),
    ('link/compass/a.cpp', '#include <link/../pages/toolkit/b.h>', [], True),
    # The two applications' pages on one layer, kept apart: neither reaches into the other.
    ('pages/station/run/a.cpp', '#include "pages/transect/datacollection/transect_flow.h"', [], True),
    ('pages/station/control/a.h', '#include "../../transect/watchdog/reception_watchdog.h"', [], True),
    ('pages/transect/module/a.cpp', '#include "pages/station/control/tab_view_ctrl.h"', [], True),
    ('pages/station/run/a.cpp', '#include <pages/transect/datacollection/transect_flow.h>', [], True),
    ('pages/station/run/a.cpp', '#include "pages/toolkit/tab_control/control_core.h"', [], False),
    ('pages/station/run/a.cpp', '#include <pages/toolkit/tab_control/control_core.h>', [], False),
    ('pages/station/run/a.cpp', '#include "../measurement/b.h"', [], False),
    # Beside the including file: the file found there is the one included.
    ('link/compass/a.cpp', '#include "b.h"', ['link/compass/b.h'], False),
    ('pages/toolkit/a.cpp', '#include "transect/b.h"', ['pages/toolkit/transect/b.h'], False),
    ('pages/transect/setup/a.cpp', '#include "../../toolkit/foundation/b.h"', [], False),
    ('pages/transect/setup/a.cpp', '#include "../../../link/compass/kcm_protocol.h"', [], False),
    ('pages/station/control/a.cpp', '#include "../../../platform/text/text.h"', [], False),
    ('link/compass/a.cpp', '#include "../sensors/generic_instrument.h"', [], False),
    ('link/compass/a.cpp', '#include "link/include/port.h"', [], False),
    # Outside the sources (a system or third-party header spelt with dots) is not the check's.
    ('link/compass/a.cpp', '#include "../../../outside/pages/b.h"', [], False),
    ('link/compass/a.cpp', '#include <string>', [], False),
    ('link/compass/a.cpp', '#include <sys/stat.h>', [], False),
    ('link/compass/a.cpp', '#include <link.h>', [], False),
    # Qt's headers in every spelling, only where Qt may be used.
    ('link/compass/a.cpp', '#include <QWidget>', [], True),
    ('link/compass/a.cpp', '#include <QtCore/QString>', [], True),
    ('link/compass/a.cpp', '#include <qstring.h>', [], True),
    ('link/compass/a.cpp', '#include "QWidget"', [], True),
    ('pages/toolkit/a.cpp', '#include <QWidget>', [], False),
    ('pages/toolkit/a.cpp', '#include <qstring.h>', [], False),
    # The module folders' own spellings, and the versioned folder on the system's include path.
    ('framework/configxml/a.cpp', '#include <QtCore/qstring.h>', [], True),
    ('framework/configxml/a.cpp', '#include <QtGui/private/qguiapplication_p.h>', [], True),
    ('framework/configxml/a.cpp', '#include <qt6/QtCore/QString>', [], True),
    ('framework/configxml/a.cpp', '#include <x86_64-linux-gnu/qt6/QtCore/QString>', [], True),
    # Qt's lower-case headers with a dash in their names, and a path from the root of the file
    # system, wherever Qt is installed.
    ('link/compass/a.cpp', '#include <qtcore-config.h>', [], True),
    ('link/compass/a.cpp', '#include "qtgui-config.h"', [], True),
    ('framework/configxml/a.cpp', '#include "/usr/include/x86_64-linux-gnu/qt6/QtCore/QString"', [], True),
    ('framework/configxml/a.cpp', '#include </usr/include/x86_64-linux-gnu/qt6/QtCore/qstring.h>', [], True),
    ('framework/configxml/a.cpp', '#include "/opt/Qt/6.5.3/gcc_64/include/QtWidgets/QWidget"', [], True),
    ('framework/configxml/a.cpp', '#include "/usr/local/include/qstring.h"', [], True),
    ('pages/toolkit/a.cpp', '#include <qtcore-config.h>', [], False),
    ('pages/toolkit/a.cpp', '#include "/usr/include/x86_64-linux-gnu/qt6/QtCore/QString"', [], False),
    ('framework/configxml/a.cpp', '#include "/usr/include/linux/serial.h"', [], False),
    # Headers of every ending are read, and a file of the sources an include names, whatever its name.
    ('framework/configxml/a.inl', '#include <QtCore/QString>', [], True),
    ('framework/configxml/a.ipp', '#include "pages/toolkit/b.h"', [], True),
    ('framework/configxml/rows.def', '#include <QWidget>', [('framework/configxml/a.cpp', '#include "rows.def"')],
     True),
    # What the compiler reads as an include: a comment before the directive or inside it (a comment
    # is a blank, also over lines), a line joined to the next, the directive's other spellings.
    ('framework/configxml/a.cpp', '#include /*x*/ <QtCore/QString>', [], True),
    ('framework/configxml/a.cpp', '#include /* the control */ "pages/transect/control/control_core.h"', [], True),
    ('framework/configxml/a.cpp', '/* Qt */ # /**/ include <QtCore/QString>', [], True),
    ('framework/configxml/a.cpp', '#include /* over\n  two lines */ <QtCore/QString>', [], True),
    ('framework/configxml/a.cpp', 'int a;\n/* over\n  two lines */ #include <QtCore/QString>', [], True),
    ('framework/configxml/a.cpp', '#include \\\n  <QtCore/QString>', [], True),
    ('framework/configxml/a.cpp', '#incl\\\nude <QtCore/QString>', [], True),
    ('framework/configxml/a.cpp', '#import <QtCore/QString>', [], True),
    ('framework/configxml/a.cpp', '%:include <QtCore/QString>', [], True),
    ('framework/configxml/a.cpp', '#include_next <QtCore/QString>', [], True),
    ('framework/configxml/a.cpp', 'const char* s = "/*";\n#include <QtCore/QString>', [], True),
    # A path the check cannot see: a macro's.
    ('framework/configxml/a.cpp', '#define STRING_HEADER <QtCore/QString>\n#include STRING_HEADER', [], True),
    # What the compiler does not read as an include: one in a comment (a line comment goes on over a
    # line that ends in a backslash) or in a raw string; quotes in a number or a character are no
    # string that could hide a comment's start.
    ('framework/configxml/a.cpp', '// #include <QtCore/QString>', [], False),
    ('framework/configxml/a.cpp', '/*\n#include <QtCore/QString>\n*/', [], False),
    ('framework/configxml/a.cpp', '// a note \\\n#include <QtCore/QString>', [], False),
    ('framework/configxml/a.cpp', 'auto s = R"(\n#include <QtCore/QString>\n)";', [], False),
    ('framework/configxml/a.cpp', "int n = 1'000; /*\n#include <QtCore/QString>\n*/", [], False),
    ('framework/configxml/a.cpp', "char c = '\"'; /*\n#include <QtCore/QString>\n*/", [], False),
]


def run_check(including, line, others):
    files = {'tools/layers.txt': None, including: line + '\n'}
    for other in others:
        path, text = other if isinstance(other, tuple) else (other, '// planted')
        files[path] = text + '\n'
    return run_planted('check-layers.py', files)


class CheckLayersTest(unittest.TestCase):
    def test_planted_includes(self):
        for including, line, others, fails in CASES:
            with self.subTest(file=including, include=line):
                code, output = run_check(including, line, others)
                self.assertEqual(code != 0, fails, output)
                if fails:
                    # The line of the include's "#" (or "%:"), the planted text's last.
                    number = line[:max(line.rfind('#'), line.rfind('%:'))].count('\n') + 1
                    self.assertIn(f'{including}:{number}: error:', output)

    def test_the_tree_passes(self):
        code, output = run_on_tree('check-layers.py')
        self.assertEqual(code, 0, output)


if __name__ == '__main__':
    unittest.main()
