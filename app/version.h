// The program's version text.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::app {

// "%d.%02d.%02d" of major, minor and build when the build is not 0, else "%d.%02d"; the revision
// is never shown. 2.5.3.0 gives "2.05.03", 2.5.0.9 gives "2.05".
std::u16string FormatVersionText(uint32_t major, uint32_t minor, uint32_t build, uint32_t revision);
// The running program's version text.
std::u16string ProgramVersionText();

}  // namespace velmora::app
