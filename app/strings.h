// The program's texts by id, and the optional language tables that translate them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/text/language.h"

namespace velmora::ui {
class ResourceModule;
}

namespace velmora::app {

// String ids.
inline constexpr uint32_t kIdsAppTitle = 4501;            // "Velmora"
inline constexpr uint32_t kIdsUnableToInitialize = 4502;
inline constexpr uint32_t kIdsWindowClass = 4503;
inline constexpr uint32_t kIdsSectionTitle = 4504;        // "Velmora Vrt"
inline constexpr uint32_t kIdsSectionProject = 4505;      // "SectionbySection"
inline constexpr uint32_t kIdsNoConfigText = 4309;
inline constexpr uint32_t kIdsNoConfigCaption = 4310;
inline constexpr uint32_t kIdsReconnectQuestion = 4315;
inline constexpr uint32_t kIdsReconnectCaption = 4316;
inline constexpr uint32_t kIdsAbortQuestion = 4318;
inline constexpr uint32_t kIdsAbortMeasurement = 4319;
inline constexpr uint32_t kIdsPortNumberRange = 4519;
inline constexpr uint32_t kIdsError = 4520;
inline constexpr uint32_t kIdsLinkFailed = 4521;
inline constexpr uint32_t kIdsSerialError = 4522;
inline constexpr uint32_t kIdsDescriptionsTooBig = 4523;
inline constexpr uint32_t kIdsNoteNotSaved = 4524;
inline constexpr uint32_t kIdsNotesCaption = 4525;
inline constexpr uint32_t kIdsPortOpen = 4526;       // "%s" names the port and its device file
inline constexpr uint32_t kIdsPortNotOpened = 4527;
inline constexpr uint32_t kIdsNoMeasurementForNote = 4528;
inline constexpr uint32_t kIdsNoMeasurementToAbort = 4529;
inline constexpr uint32_t kIdsNoteMeasurement = 4530;  // "%d" the measurement's number

// Projects are named after the applications; these names are data and never translated.
inline constexpr std::u16string_view kMovingBoatProject = u"Velmora";
inline constexpr std::u16string_view kSectionProject = u"SectionbySection";

// The program's resource module, with the English texts (registered on first use).
std::shared_ptr<ui::ResourceModule> ProgramResources();
// A text of the program (a translation when a language table was loaded).
std::u16string String(uint32_t id);

// The operator's language (platform/text/language.h).
using text::PrimaryLanguageOf;
using text::ProgramFolder;
using text::UserLocale;

// Loads the language table of a primary language (text::ReadLanguageTable) over the program's
// texts; English and unknown languages load nothing. Returns the number of texts taken.
int LoadLanguageTable(const std::filesystem::path& programFolder, int primaryLanguage);

}  // namespace velmora::app
