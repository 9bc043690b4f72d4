// The instrument's water-profiling mode and the pings an ensemble that go with it, spelled here
// once for every place that writes them into a command list, reads them back or sends them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::link {

// The water mode's command: these letters, then the mode's number ("WM12").
inline constexpr std::u16string_view kWaterModeLetters = u"WM";
// The pings an ensemble: these letters, then their number ("WP6").
inline constexpr std::u16string_view kWaterPingsLetters = u"WP";

// A water mode's number and the pings an ensemble that go with it.
struct WaterMode {
    int32_t mode;
    int32_t pings;
};
// The two modes the settings choose between.
inline constexpr WaterMode kNormalWaterMode{12, 6};
inline constexpr WaterMode kLowNoiseWaterMode{13, 1};
// The pings that follow a refused water mode of those that have a fallback (FallsBackToOnePing).
inline constexpr int32_t kFallbackWaterPings = 1;

namespace detail {
inline std::u16string Command(std::u16string_view letters, int32_t number) {
    std::u16string command(letters);
    for (char c : std::to_string(number)) command += static_cast<char16_t>(c);
    return command;
}
}  // namespace detail

// "WM13" in low-noise mode, else "WM12".
inline std::u16string WaterModeCommand(bool lowNoise) {
    return detail::Command(kWaterModeLetters, (lowNoise ? kLowNoiseWaterMode : kNormalWaterMode).mode);
}
// "WP1" in low-noise mode, else "WP6".
inline std::u16string WaterPingsCommand(bool lowNoise) {
    return detail::Command(kWaterPingsLetters, (lowNoise ? kLowNoiseWaterMode : kNormalWaterMode).pings);
}
// The pings sent when the instrument refuses one of the water modes FallsBackToOnePing names.
inline std::u16string FallbackPingsCommand() { return detail::Command(kWaterPingsLetters, kFallbackWaterPings); }

// Whether a command's text holds the water mode's letters (anywhere: the configuration's readers
// take the first command that does).
inline bool HoldsWaterMode(std::u16string_view command) {
    return command.find(kWaterModeLetters) != std::u16string_view::npos;
}

// The water modes an instrument may not have ("WMc", "WMC", "WM8"): one refused is followed by
// FallbackPingsCommand.
inline bool FallsBackToOnePing(std::u16string_view command) {
    if (!command.starts_with(kWaterModeLetters) || command.size() <= kWaterModeLetters.size()) return false;
    const char16_t mode = command[kWaterModeLetters.size()];
    return mode == u'c' || mode == u'C' || mode == u'8';
}

}  // namespace velmora::link
