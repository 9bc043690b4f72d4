#include "app/version.h"

#include "platform/text/text.h"

#ifndef VELMORA_VERSION_MAJOR
#define VELMORA_VERSION_MAJOR 0
#define VELMORA_VERSION_MINOR 0
#define VELMORA_VERSION_PATCH 0
#endif

namespace velmora::app {

std::u16string FormatVersionText(uint32_t major, uint32_t minor, uint32_t build, uint32_t) {
    if (build != 0)
        return text::Format(u"%d.%02d.%02d", int(major & 0xFFFF), int(minor & 0xFFFF), int(build & 0xFFFF));
    return text::Format(u"%d.%02d", int(major & 0xFFFF), int(minor & 0xFFFF));
}

std::u16string ProgramVersionText() {
    return FormatVersionText(VELMORA_VERSION_MAJOR, VELMORA_VERSION_MINOR, VELMORA_VERSION_PATCH, 0);
}

}  // namespace velmora::app
