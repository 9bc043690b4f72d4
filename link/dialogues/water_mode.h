// The water mode's fallback on the command line: an instrument without some water modes refuses
// them, and the pings that go with them are then set to one. The letters come from the instrument
// settings' table (framework/configxml/instrument_settings.h), where the water mode and its pings
// are spelled once for every place that writes them into a command list or reads them back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/configxml/instrument_settings.h"
#include "platform/text/text.h"

namespace velmora::link {

// The pings that follow a refused water mode of those that have a fallback (FallsBackToOnePing).
inline constexpr int32_t kFallbackWaterPings = 1;

// The pings sent when the instrument refuses one of the water modes FallsBackToOnePing names ("WP1").
inline std::u16string FallbackPingsCommand() {
    return std::u16string(config::kWaterModePings.letters) + text::Format(u"%d", kFallbackWaterPings);
}

// The water modes an instrument may not have ("WMc", "WMC", "WM8"): one refused is followed by
// FallbackPingsCommand.
inline bool FallsBackToOnePing(std::u16string_view command) {
    const std::u16string_view letters = config::kWaterMode.letters;
    if (!command.starts_with(letters) || command.size() <= letters.size()) return false;
    const char16_t mode = command[letters.size()];
    return mode == u'c' || mode == u'C' || mode == u'8';
}

}  // namespace velmora::link
