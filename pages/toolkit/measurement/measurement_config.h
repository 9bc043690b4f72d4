// The rules of the measurement configuration: how the cell settings are read from the command
// lists and written back into them, the unit marks in element names, and the factory default.
// Everything acts on the shared document through ConfigXml (which holds the document's lock for
// each call); a sequence that must see one state of the document holds config.Lock() around it.
// The command lists and the instrument settings they carry: framework/configxml/instrument_settings.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/configxml/instrument_settings.h"
#include "pages/toolkit/measurement/measurement_keys.h"
#include "pages/toolkit/xml/config_xml.h"

namespace velmora::pages {

// The command lists in the order the instrument is given them.
inline constexpr std::array<std::u16string_view, 3> kCommandLists = {keys::kFixedCommands, keys::kWizardCommands,
                                                                     keys::kCommands};

// An element name with its unit marks read ("Max_Stream_Depth_Q4HmH4Q" -> "Max Stream Depth (m)"),
// and the element name of such a text (the summary file writes its own names this way).
std::u16string ReadableName(std::u16string_view elementName);
std::u16string ElementName(std::u16string_view readable);

// The instrument settings of the command lists, read and written by the table of
// framework/configxml/instrument_settings.h, under the names the pages have used for them.
using SCellSettings = config::SInstrumentSettings;
// Reads the cell size and count: "Commands", then "Wizard_Commands", then "Fixed_Commands", the
// first element whose name contains "WS" (or "WN") in the first list that holds one deciding; the
// number after its first two characters (centimetres for WS). What no list holds reads as 0. The
// water mode comes from "Commands" only.
inline SCellSettings ReadCellSettings(const ConfigXml& config) { return config::ReadInstrumentSettings(config); }
// The commands that keep the cell layout and the water mode (the rows the site wizard writes), in
// the order they are put in: "WS%ld" with the integer part of (cell size + 0.005) x 100, "WN%d",
// then "WM13" and "WP1" in low-noise mode, else "WM12" and "WP6".
inline std::vector<std::u16string> CellCommands(const SCellSettings& settings) {
    return config::InstrumentCommands(settings, [](const auto& row) { return row.wizard; });
}
// Puts CellCommands into "Commands" with the replace rule. False when one could not be stored.
inline bool WriteCellSettings(ConfigXml& config, const SCellSettings& settings) {
    return config::WriteInstrumentCommands(config, CellCommands(settings));
}

// The room a recording needs before it starts: the bytes `seconds` of ensembles take with the
// document's settings. An ensemble is taken at its largest: a fixed part (the header, the leaders,
// the bottom track, navigation and the blocks the program adds) and, for every cell of the "WN"
// command (100 when none is given), the velocity, correlation, intensity and percent-good values of
// five beams. The instrument sends one ensemble per the time of the "TE" command (hh:mm:ss.ff; read
// as WS and WN are), and one a second when none is given.
inline constexpr uint32_t kRecordingReserveSeconds = 600;
uint64_t RecordingBytes(const ConfigXml& config, uint32_t seconds = kRecordingReserveSeconds);

// Empties the document and makes the factory default its root: the element
// "TAVO/Defaults/Application/Configuration" of the setup file at `setupPath` (a device path;
// SetupXmlPath() gives the framework's). False when the setup file has none; the document is then
// empty.
bool LoadFactoryDefault(ConfigXml& config, std::u16string_view setupPath);

}  // namespace velmora::pages
