// The site record (S_WIZARD_DATA) and the measurement configuration document: its starting values,
// reading it from the document, writing it back and saving, and loading a configuration (the
// factory default or a file the operator picked) before reading.
//
// Paths that come from a file's content (the output folder, the file-name prefix) are taken only
// when they stay inside the device root: an absolute device path without "..", a prefix that is a
// plain name. Anything else reads as missing. Reading never touches the disk beyond looking for
// existing raw data files; the data folder is made when the operator commits (Finish), together
// with the save.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pages/station/records/wizard_data.h"
#include "pages/toolkit/foundation/page_resources.h"
#include "pages/toolkit/records/page_records.h"
#include "pages/toolkit/xml/config_xml.h"
#include "platform/handles/handle_table.h"

namespace velmora::pages::station {

// Where a configuration without a folder of its own keeps its data.
inline constexpr std::u16string_view kDefaultProjectFolder = u"\\My Documents\\Project Files";

// The record as the wizard starts it: the defaults, and SIUnits 1 when the units record's length
// factor is exactly 1.0.
S_WIZARD_DATA NewWizardData(const S_UNITS& units);
// The values a freshly loaded configuration starts from (the fields no key may hold are reset).
void ResetWizardData(S_WIZARD_DATA& data);

// A device path from a file's content, when it stays inside the device root: it starts with "\"
// and holds no "..", no drive or device name and no host separator "/". Nothing otherwise.
std::optional<std::u16string> SafeDevicePath(std::u16string_view path);
// A file-name prefix from a file's content, when it is a plain name (no folder, no "..").
std::optional<std::u16string> SafeFilePrefix(std::u16string_view prefix);

// Fills the record from the document. setFileName: the configuration path comes from the
// document's output folder and prefix. Also rewrites Recording / Next_Transect_Number with the
// first measurement number that has no raw data file yet.
void ReadConfiguration(ConfigXml& config, S_WIZARD_DATA& data, bool setFileName);

// Writes the record into the document, edits "Commands", makes the configuration's folder and
// saves the document to ConfigFile. False (after telling the operator why) when the folder or the
// file could not be written; false without a word when ConfigFile is empty.
bool WriteConfiguration(ConfigXml& config, const S_WIZARD_DATA& data, const PageResources& resources, Handle32 owner);

// The factory default of the setup file replaces the document, then is read. False when there is
// no setup file or it holds no default.
bool LoadFactoryConfiguration(ConfigXml& config, S_WIZARD_DATA& data, const std::optional<std::u16string>& setupPath);
// A configuration file the operator picked replaces the document, then is read. A file that does
// not load is reported to the operator and changes nothing: the document and the record stay as
// they were, so a later Finish never writes over the file that failed.
bool LoadPickedConfiguration(ConfigXml& config, S_WIZARD_DATA& data, std::u16string_view path,
                             const PageResources& resources, Handle32 owner);

}  // namespace velmora::pages::station
