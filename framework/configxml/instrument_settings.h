// The instrument settings a measurement configuration keeps in its command lists, one typed row
// each: what the setting is called, its unit and range, the two letters of its command, the whole
// number the command carries for a value and the value such a number reads back as, where it is
// read back from, and who writes it. The Setup page, the site wizard and the measurement
// configuration's readers all go through this table; a new setting is a field of
// SInstrumentSettings and a row below (then the page that shows it).
//
// Command lists ("Fixed_Commands", "Wizard_Commands", "Commands") hold one instrument command per
// child element, as the element's name (WS10, WN20, WM12, WP6). The instrument takes them in that
// order of lists and in document order, so a later command overrides an earlier one; the pages
// always edit "Commands", putting a command in with the replace rule (ConfigXml::SetCommand).
//
// What a maintainer adding or changing a row meets beyond the table:
//   - A row marked .wizard is written by the site wizard at Finish (pages/station/wizard/
//     wizard_config.cpp) from the SInstrumentSettings it builds out of its own record
//     (S_WIZARD_DATA: CellSize, NumberOfCells, LowNoise). A field the wizard does not fill keeps
//     the struct's default, and that default is what the wizard's command then says, over whatever
//     the configuration held: a new row is marked for the wizard only once the wizard fills its
//     field (reading it back the same way, InstrumentSettingsOf(S_WIZARD_DATA) there).
//   - The wizard writes the cell layout twice: as the commands, and in the section "ADCPSettings"
//     beside them (keys::kDepthCellSize in centimetres through kCellSize.toNumber, keys::kNmbDepthCells
//     from its record, the blanking distance and the transducer depth). Nothing reads that section
//     back through this table; a change of a row's number (its unit, its rounding) is made there
//     too, or the two disagree.
//   - The Setup page keeps the cell size and count three times: its own fields
//     (SSetupSettings::cellSize and ::cells, metric), the whole struct as the configuration gave
//     it (SSetupSettings::instrument, whose cell size and count go stale once the fields change),
//     and the Change Settings dialog's fields in display units (SChangeSettingsFields::cellSize
//     and ::cells, with its own .instrument); the water mode is the page's flag, not
//     .instrument.lowNoise. InstrumentSettingsOf(SSetupSettings, lowNoise)
//     (pages/toolkit/setup/change_settings_model.h) puts them together before anything is
//     written. A new row without a field on the page travels in .instrument untouched; a row the
//     page shows needs its field in all three places and in InstrumentSettingsOf.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "framework/configxml/config_keys.h"
#include "framework/configxml/config_xml.h"
#include "platform/text/text.h"

namespace velmora::config {

// The instrument settings the command lists carry. Metric.
struct SInstrumentSettings {
    double cellSize = 0.0;  // depth cell size, m
    int32_t cells = 0;      // number of depth cells
    bool lowNoise = false;  // water mode: low noise, else normal
    bool operator==(const SInstrumentSettings&) const = default;
};

// Where a setting's command is read back from.
enum class ReadFrom : uint8_t {
    // "Commands", then "Wizard_Commands", then "Fixed_Commands": the first list that holds one decides.
    kAllLists,
    // "Commands" alone (the water mode: what the pages last chose).
    kCommandsOnly,
    // Never: the command follows from another setting.
    kNever,
};

// One row: a setting held in a field of SInstrumentSettings, sent as its letters and a number.
template <class T>
struct SInstrumentSetting {
    std::u16string_view name;     // as the operator reads it
    std::u16string_view unit;     // of the field (the command's number may be in another)
    T low, high;                  // the widest range the pages accept, in the field's unit
    std::u16string_view letters;  // the command's two letters
    T SInstrumentSettings::*field;
    int64_t (*toNumber)(T value);  // the number written after the letters
    T (*fromNumber)(int32_t);      // the value of a number read back (nullptr with ReadFrom::kNever)
    ReadFrom readFrom;
    bool setupAlways;  // the Setup page's Accept writes it every time, not only when it changed
    bool wizard;       // the site wizard writes it at Finish

    // The command that keeps the value: the letters and the number ("WS25").
    std::u16string Command(const SInstrumentSettings& settings) const {
        return std::u16string(letters) + text::Format(u"%ld", static_cast<long>(toNumber(settings.*field)));
    }
    bool Changed(const SInstrumentSettings& was, const SInstrumentSettings& is) const {
        return was.*field != is.*field;
    }
};

// --- The table ---
// clang-format off

// Cell size: written in centimetres, the integer part of (metres + 0.005) x 100.
inline constexpr SInstrumentSetting<double> kCellSize{
    .name = u"Depth cell size", .unit = u"m", .low = 0.01, .high = 0.20, .letters = u"WS",
    .field = &SInstrumentSettings::cellSize,
    .toNumber = [](double metres) { return static_cast<int64_t>((metres + 0.005) * 100.0); },
    .fromNumber = [](int32_t centimetres) { return centimetres * 0.01; },
    .readFrom = ReadFrom::kAllLists, .setupAlways = false, .wizard = true};

inline constexpr SInstrumentSetting<int32_t> kCellCount{
    .name = u"Number of depth cells", .unit = u"", .low = 1, .high = 30, .letters = u"WN",
    .field = &SInstrumentSettings::cells,
    .toNumber = [](int32_t cells) { return static_cast<int64_t>(cells); },
    .fromNumber = [](int32_t cells) { return cells; },
    .readFrom = ReadFrom::kAllLists, .setupAlways = false, .wizard = true};

// Water mode 13 is low noise; any other number reads as normal, written 12.
inline constexpr SInstrumentSetting<bool> kWaterMode{
    .name = u"Low noise water mode", .unit = u"", .low = false, .high = true, .letters = u"WM",
    .field = &SInstrumentSettings::lowNoise,
    .toNumber = [](bool lowNoise) { return int64_t{lowNoise ? 13 : 12}; },
    .fromNumber = [](int32_t mode) { return mode == 13; },
    .readFrom = ReadFrom::kCommandsOnly, .setupAlways = true, .wizard = true};

// The pings that go with the water mode: 1 in low-noise mode, else 6.
inline constexpr SInstrumentSetting<bool> kWaterModePings{
    .name = u"Water pings of the mode", .unit = u"", .low = false, .high = true, .letters = u"WP",
    .field = &SInstrumentSettings::lowNoise,
    .toNumber = [](bool lowNoise) { return int64_t{lowNoise ? 1 : 6}; },
    .fromNumber = nullptr,
    .readFrom = ReadFrom::kNever, .setupAlways = true, .wizard = true};

// clang-format on

// Every row, in the order the commands are put in.
inline constexpr std::tuple kInstrumentSettings{kCellSize, kCellCount, kWaterMode, kWaterModePings};

// The time between ensembles ("TE" and hh:mm:ss.ff): read for the room a recording needs, never
// written by the pages, and no whole number, so it has no row.
inline constexpr std::u16string_view kTimePerEnsemble = u"TE";

// Calls f(row) for every row in table order.
template <class F>
constexpr void ForEachInstrumentSetting(F&& f) {
    std::apply([&](const auto&... row) { (f(row), ...); }, kInstrumentSettings);
}

// Every row has two letters of its own (the replace rule and the reading go by them) and a range
// that is one.
consteval bool RowsAreWellFormed() {
    std::array<std::u16string_view, std::tuple_size_v<decltype(kInstrumentSettings)>> seen{};
    size_t count = 0;
    bool ok = true;
    ForEachInstrumentSetting([&](const auto& row) {
        ok = ok && row.letters.size() == 2 && row.low <= row.high;
        for (size_t i = 0; i < count; ++i) ok = ok && seen[i] != row.letters;
        seen[count++] = row.letters;
    });
    return ok;
}
static_assert(RowsAreWellFormed());

// --- Reading and writing ---

// The number after a command's two letters ("WS25" -> 25); 0 when none follows or it is no number.
int32_t CommandNumber(std::u16string_view command);

// The name of the first command that contains `letters` (anywhere in its name) by the rule `from`.
std::optional<std::u16string> FindCommand(const ConfigXml& config, std::u16string_view letters, ReadFrom from);

// Reads every setting that is read back; what no list holds keeps its value in `missing`.
SInstrumentSettings ReadInstrumentSettings(const ConfigXml& config, const SInstrumentSettings& missing = {});

// The commands of the rows `take(row)` accepts, in table order.
template <class Take>
std::vector<std::u16string> InstrumentCommands(const SInstrumentSettings& settings, Take take) {
    std::vector<std::u16string> commands;
    ForEachInstrumentSetting([&](const auto& row) {
        if (take(row)) commands.push_back(row.Command(settings));
    });
    return commands;
}
// The commands of every row: "WS%ld", "WN%d", "WM13" and "WP1" in low-noise mode, else "WM12" and "WP6".
std::vector<std::u16string> InstrumentCommands(const SInstrumentSettings& settings);

// Puts commands into "Commands" with the replace rule, in their order. False when one could not be
// stored (the others are stored all the same).
bool WriteInstrumentCommands(ConfigXml& config, const std::vector<std::u16string>& commands);
// Puts the commands of every row into "Commands".
bool WriteInstrumentSettings(ConfigXml& config, const SInstrumentSettings& settings);

}  // namespace velmora::config
