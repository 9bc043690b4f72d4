#include "pages/toolkit/measurement/measurement_config.h"

#include <optional>
#include <utility>

#include "link/dialogues/water_mode.h"
#include "platform/text/text.h"

namespace velmora::pages {
namespace {

struct Mark {
    std::u16string_view written, read;
};
// The unit marks of element names; a blank is written "_".
constexpr Mark kMarks[] = {{u"Q4H", u"("}, {u"H4Q", u")"}, {u"K8Z", u"/"}, {u"_", u" "}};

// Replaces every `from` in text by `to`, left to right.
std::u16string ReplaceAll(std::u16string text, std::u16string_view from, std::u16string_view to) {
    for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The number after a command's two letters ("WS25" -> 25); 0 when none follows.
int32_t CommandNumber(std::u16string_view name) { return name.size() > 2 ? text::ToInt32(name.substr(2)) : 0; }

// The first entry of a list whose name contains `letters`.
std::optional<std::u16string> FirstHolding(const std::vector<std::u16string>& names, std::u16string_view letters) {
    for (const auto& name : names)
        if (name.find(letters) != std::u16string::npos) return name;
    return std::nullopt;
}

}  // namespace

std::u16string ReadableName(std::u16string_view elementName) {
    std::u16string text(elementName);
    for (const Mark& mark : kMarks) text = ReplaceAll(std::move(text), mark.written, mark.read);
    return text;
}

std::u16string ElementName(std::u16string_view readable) {
    std::u16string text(readable);
    for (const Mark& mark : kMarks) text = ReplaceAll(std::move(text), mark.read, mark.written);
    return text;
}

SCellSettings ReadCellSettings(const ConfigXml& config) {
    SCellSettings settings;
    const auto lock = config.Lock();  // the three lists as one state
    std::optional<std::u16string> size, cells;
    for (std::u16string_view list : {keys::kCommands, keys::kWizardCommands, keys::kFixedCommands}) {
        const auto names = config.KeyNames(list);
        if (!size) size = FirstHolding(names, u"WS");
        if (!cells) cells = FirstHolding(names, u"WN");
        if (size && cells) break;
    }
    if (size) settings.cellSize = CommandNumber(*size) * 0.01;
    if (cells) settings.cells = CommandNumber(*cells);
    if (const auto mode = FirstHolding(config.KeyNames(keys::kCommands), link::kWaterModeLetters))
        settings.lowNoise = CommandNumber(*mode) == link::kLowNoiseWaterMode.mode;
    return settings;
}

namespace {

// The seconds of a time command's text after its two letters: "hh:mm:ss.ff", "mm:ss.ff" or
// "ss.ff"; nothing for any other text.
std::optional<double> CommandSeconds(std::u16string_view name) {
    if (name.size() <= 2) return std::nullopt;
    double seconds = 0.0;
    std::u16string_view rest = name.substr(2);
    for (;;) {
        const size_t colon = rest.find(u':');
        const std::u16string_view part = rest.substr(0, colon);
        if (part.empty() || part.find_first_not_of(u"0123456789.") != std::u16string_view::npos) return std::nullopt;
        seconds = seconds * 60.0 + text::ToDouble(part);
        if (colon == std::u16string_view::npos) return seconds;
        rest = rest.substr(colon + 1);
    }
}

}  // namespace

uint64_t RecordingBytes(const ConfigXml& config, uint32_t seconds) {
    constexpr uint64_t kFixedBytes = 1024;
    constexpr uint64_t kBytesPerCell = 5 * (2 + 1 + 1 + 1);
    constexpr int32_t kCellsWhenUnknown = 100;
    const int32_t cells = ReadCellSettings(config).cells;
    double ensembleSeconds = 1.0;
    {
        const auto lock = config.Lock();
        for (std::u16string_view list : {keys::kCommands, keys::kWizardCommands, keys::kFixedCommands}) {
            const auto time = FirstHolding(config.KeyNames(list), u"TE");
            if (!time) continue;
            if (const auto parsed = CommandSeconds(*time); parsed && *parsed > 0.0) ensembleSeconds = *parsed;
            break;
        }
    }
    const uint64_t perEnsemble = kFixedBytes + kBytesPerCell * static_cast<uint64_t>(cells > 0 ? cells : kCellsWhenUnknown);
    const auto ensembles = static_cast<uint64_t>(static_cast<double>(seconds) / ensembleSeconds + 0.999);
    return perEnsemble * ensembles;
}

std::vector<std::u16string> CellCommands(const SCellSettings& settings) {
    const auto centimetres = static_cast<long>((settings.cellSize + 0.005) * 100.0);
    return {text::Format(u"WS%ld", centimetres), text::Format(u"WN%d", settings.cells),
            link::WaterModeCommand(settings.lowNoise), link::WaterPingsCommand(settings.lowNoise)};
}

bool WriteCellSettings(ConfigXml& config, const SCellSettings& settings) {
    const auto lock = config.Lock();
    bool stored = true;
    for (const auto& command : CellCommands(settings)) stored = config.SetCommand(keys::kCommands, command) && stored;
    return stored;
}

bool LoadFactoryDefault(ConfigXml& config, std::u16string_view setupPath) {
    const auto lock = config.Lock();
    if (!config.Clear()) return false;
    return config.LoadSubtree(setupPath, keys::kFactoryDefaultPath);
}

}  // namespace velmora::pages
