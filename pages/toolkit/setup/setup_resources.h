// The texts and menus of the Setup page and its Change Settings dialog, under the moving-boat ids.
// The deliverable fills them into its resource module with AddSetupPageResources; tests fill a
// test module the same way.
#pragma once

#include <cstdint>

#include "platform/ui/resources.h"

namespace velmora::pages {

namespace setup_strings {
// Setup page
inline constexpr uint32_t kIdsConfigurationFile = 6101;  // "Configuration File"
inline constexpr uint32_t kIdsUnits = 6598;              // "Units"
inline constexpr uint32_t kIdsCompass = 6874;            // "Compass"
inline constexpr uint32_t kIdsError = 6111;              // "Error"
inline constexpr uint32_t kIdsStorageError = 6172;       // "Storage Error"
inline constexpr uint32_t kIdsNoFileLoaded = 6524;       // "<No File Loaded...>"
inline constexpr uint32_t kIdsFactoryDefaultsLoaded = 6525;
inline constexpr uint32_t kIdsLoad = 6526;               // "Load..."
inline constexpr uint32_t kIdsFactoryDefault = 6527;
inline constexpr uint32_t kIdsChangeSettings = 6528;
inline constexpr uint32_t kIdsRemainingDiskSpace = 6529;
inline constexpr uint32_t kIdsCurrent = 6530;
inline constexpr uint32_t kIdsSaveAs = 6532;             // "Save As..."
inline constexpr uint32_t kIdsSiteWizard = 6615;         // "Site Configuration Wizard"
inline constexpr uint32_t kIdsCellSizeCaption = 6520;
inline constexpr uint32_t kIdsTransducerDepthCaption = 6521;
inline constexpr uint32_t kIdsCellCountCaption = 6522;
inline constexpr uint32_t kIdsMaxDepthCaption = 6523;
inline constexpr uint32_t kIdsReplaceFile = 6720;        // "%s exits - do you want to replace ..."
inline constexpr uint32_t kIdsSaveConfiguration = 6721;  // caption "Save Configuration XML File"
inline constexpr uint32_t kIdsSaveConfigurationAs = 6723;
inline constexpr uint32_t kIdsSaveFailed = 6725;
inline constexpr uint32_t kIdsRootFolder = 6731;
inline constexpr uint32_t kIdsCompassCurrent = 6875;     // "Current:"
inline constexpr uint32_t kIdsCompassUse = 6876;         // "Use"
inline constexpr uint32_t kIdsCompassIgnore = 6877;      // "Ignore"
// Change Settings dialog
inline constexpr uint32_t kIdsEnterEnsembles = 6110;
inline constexpr uint32_t kIdsAverageAtEdge = 6159;
inline constexpr uint32_t kIdsEnterDepths = 6161;
inline constexpr uint32_t kIdsTransducerDepth = 6162;
inline constexpr uint32_t kIdsMaxStreamDepth = 6163;
inline constexpr uint32_t kIdsMaxStreamVelocity = 6164;
inline constexpr uint32_t kIdsCalculatedValues = 6165;
inline constexpr uint32_t kIdsMode = 6166;
inline constexpr uint32_t kIdsSeeDocs = 6167;
inline constexpr uint32_t kIdsLowNoise = 6168;
inline constexpr uint32_t kIdsDefault = 6169;
inline constexpr uint32_t kIdsCellCountMessage = 6534;
inline constexpr uint32_t kIdsCellsCaption = 6170;       // "# of Cells"
inline constexpr uint32_t kIdsCellSizeField = 6171;      // "CellSize"
inline constexpr uint32_t kIdsMagVar = 6888;             // "Mag. Var."
inline constexpr uint32_t kIdsColumnMetric = 6516;
inline constexpr uint32_t kIdsChangeSettingsError = 6517;  // "Error"
inline constexpr uint32_t kIdsInfoTitle = 6518;
inline constexpr uint32_t kIdsInfoText = 6519;
inline constexpr uint32_t kIdsColumnEnglish = 6531;
inline constexpr uint32_t kIdsCellSizeMetric = 6533;
inline constexpr uint32_t kIdsWarning = 6679;
inline constexpr uint32_t kIdsCellSizeEnglish = 6687;
inline constexpr uint32_t kIdsCoverage = 6688;
inline constexpr uint32_t kIdsEdgeEnsembles = 6732;
inline constexpr uint32_t kIdsCellSizeLowNoiseMetric = 6769;
inline constexpr uint32_t kIdsCellSizeLowNoiseEnglish = 6770;
inline constexpr uint32_t kIdsMagneticVariation = 6887;
}  // namespace setup_strings

// Menus and command ids of the Setup page.
namespace setup_menu {
inline constexpr uint32_t kUnitsMenu = 6231;
inline constexpr uint32_t kCompassMenu = 6878;
inline constexpr uint32_t kIdSI = 6805;
inline constexpr uint32_t kIdEnglish = 6806;
inline constexpr uint32_t kIdLoad = 6807;
inline constexpr uint32_t kIdFactoryDefault = 6808;
inline constexpr uint32_t kIdChangeSettings = 6809;
inline constexpr uint32_t kIdSaveAs = 6810;
inline constexpr uint32_t kIdSiteWizard = 6819;
inline constexpr uint32_t kIdCompassUse = 6879;
inline constexpr uint32_t kIdCompassIgnore = 6880;
}  // namespace setup_menu

// Fills the Setup page's and the Change Settings dialog's texts and the units and compass menus.
void AddSetupPageResources(ui::ResourceModule& module);

}  // namespace velmora::pages
