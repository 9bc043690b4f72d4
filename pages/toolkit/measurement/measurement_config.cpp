/*
 * Translates element names to readable text and back, estimates the bytes a recording will take,
 * and replaces the document's content with the factory default. Both translations walk one table
 * of marks, in opposite directions. The estimate takes the cell count and the time per ensemble
 * from the command lists and falls back to fixed values where they give nothing usable.
 */
#include "pages/toolkit/measurement/measurement_config.h"

#include <optional>
#include <utility>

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
    // The search goes on behind the inserted text, so a replacement that contained the searched
    // text could not loop.
    for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

std::u16string ReadableName(std::u16string_view elementName) {
    std::u16string text(elementName);
    for (const Mark& mark : kMarks) text = ReplaceAll(std::move(text), mark.written, mark.read);
    return text;
}

// A "_" already in the readable text is kept and so comes back from ReadableName as a blank.
std::u16string ElementName(std::u16string_view readable) {
    std::u16string text(readable);
    for (const Mark& mark : kMarks) text = ReplaceAll(std::move(text), mark.read, mark.written);
    return text;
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
        // Each further part makes the earlier ones worth sixty times more: "01:02:03.50" goes from
        // 1 to 62 to 3723.5.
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
    if (const auto time = config::FindCommand(config, config::kTimePerEnsemble, config::ReadFrom::kAllLists))
        if (const auto parsed = CommandSeconds(*time); parsed && *parsed > 0.0) ensembleSeconds = *parsed;
    // With the 100 cells assumed when the count is unknown: 1024 + 25 x 100 = 3524 bytes.
    const uint64_t perEnsemble = kFixedBytes + kBytesPerCell * static_cast<uint64_t>(cells > 0 ? cells : kCellsWhenUnknown);
    // Adding 0.999 before the cut counts a begun ensemble as a whole one: 600 seconds at 0.7 give
    // 857.14 and so 858, while at 1.0 they stay 600.
    const auto ensembles = static_cast<uint64_t>(static_cast<double>(seconds) / ensembleSeconds + 0.999);
    return perEnsemble * ensembles;
}

bool LoadFactoryDefault(ConfigXml& config, std::u16string_view setupPath) {
    // Held over both steps, so that no other holder of the lock meets the document emptied but not
    // yet loaded.
    const auto lock = config.Lock();
    if (!config.Clear()) return false;
    return config.LoadSubtree(setupPath, keys::kFactoryDefaultPath);
}

}  // namespace velmora::pages
