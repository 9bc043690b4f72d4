/*
 * Converts between a configuration's command lists and SInstrumentSettings by walking the rows of
 * the settings table. Reading finds a command for each row that is read back and converts its
 * number; writing builds the commands first, then puts them into "Commands" alone. Both hold the
 * configuration's recursive lock while they work on the lists.
 */
#include "framework/configxml/instrument_settings.h"

#include <array>

namespace velmora::config {

int32_t CommandNumber(std::u16string_view command) { return command.size() > 2 ? text::ToInt32(command.substr(2)) : 0; }

std::optional<std::u16string> FindCommand(const ConfigXml& config, std::u16string_view letters, ReadFrom from) {
    if (from == ReadFrom::kNever) return std::nullopt;
    const auto lock = config.Lock();  // the lists as one state
    const std::array<std::u16string_view, 3> all = {keys::kCommands, keys::kWizardCommands, keys::kFixedCommands};
    // kCommandsOnly stops after the first entry of `all`, so kCommands has to stay at the front.
    const size_t lists = from == ReadFrom::kAllLists ? all.size() : 1;
    for (size_t i = 0; i < lists; ++i)
        for (auto& name : config.KeyNames(all[i]))
            if (name.find(letters) != std::u16string::npos) return std::move(name);
    return std::nullopt;
}

SInstrumentSettings ReadInstrumentSettings(const ConfigXml& config, const SInstrumentSettings& missing) {
    SInstrumentSettings settings = missing;
    const auto lock = config.Lock();
    ForEachInstrumentSetting([&](const auto& row) {
        // WS10 gives 10 and then 0.1 m. The null fromNumber of kWaterModePings is not called,
        // because FindCommand returns nothing for kNever.
        if (const auto command = FindCommand(config, row.letters, row.readFrom))
            settings.*row.field = row.fromNumber(CommandNumber(*command));
    });
    return settings;
}

std::vector<std::u16string> InstrumentCommands(const SInstrumentSettings& settings) {
    return InstrumentCommands(settings, [](const auto&) { return true; });
}

bool WriteInstrumentCommands(ConfigXml& config, const std::vector<std::u16string>& commands) {
    const auto lock = config.Lock();
    bool stored = true;
    // SetCommand stands left of && so that one failure does not keep the later commands from being
    // stored.
    for (const auto& command : commands) stored = config.SetCommand(keys::kCommands, command) && stored;
    return stored;
}

bool WriteInstrumentSettings(ConfigXml& config, const SInstrumentSettings& settings) {
    return WriteInstrumentCommands(config, InstrumentCommands(settings));
}

}  // namespace velmora::config
