// The program's version text.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::app {

// "%d.%02d.%02d" of major, minor and build when the build is not 0, else "%d.%02d"; the revision
// is never shown. 2.5.3.0 gives "2.05.03", 2.5.0.9 gives "2.05".
std::u16string FormatVersionText(uint32_t major, uint32_t minor, uint32_t build, uint32_t revision);
// The running program's version text: the project's version (set in the build, nowhere else) in
// the form above, as the About box shows it. Version 0.1.0 reads "0.01".
std::u16string ProgramVersionText();

// What --version prints: the name, the version text and the project's version it comes from
// ("Velmora 0.01 (version 0.1.0 of the build)").
std::u16string VersionLine();
// What --help prints after the version line: how the program is started and where it keeps its
// files.
std::u16string HelpText();

}  // namespace velmora::app
