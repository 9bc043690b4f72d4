// The texts and images of the site configuration wizard, under the section-by-section ids.
// StationPages fills them into its module with AddWizardResources; tests fill a module of their own.
#pragma once

#include <cstdint>

#include "platform/ui/resources.h"

namespace velmora::pages::station {

namespace wizard_strings {
inline constexpr uint32_t kIdsError = 5111;               // "Error"
inline constexpr uint32_t kIdsCheckData = 5221;           // "Check Data"
inline constexpr uint32_t kIdsMissingData = 5222;         // "Missing Data"
inline constexpr uint32_t kIdsErrorCaption = 5517;        // "Error"
inline constexpr uint32_t kIdsWarning = 5667;             // "Warning"
inline constexpr uint32_t kIdsStorageError = 5219;        // "Storage Error"
inline constexpr uint32_t kIdsSaveConfigXml = 5687;       // "Save Configuration XML File"
inline constexpr uint32_t kIdsSaveConfigAs = 5688;        // "Save Configuration File As..."
inline constexpr uint32_t kIdsRootFolder = 5689;          // the root-folder question
inline constexpr uint32_t kIdsReplaceFile = 5690;         // "%s exits - ..."
inline constexpr uint32_t kIdsSelectConfig = 5217;        // "Configuration File Selection (*.xml)"
inline constexpr uint32_t kIdsNext = 5216;                // "Next"
inline constexpr uint32_t kIdsFinish = 5215;              // "Finish"
inline constexpr uint32_t kIdsProduct = 5616;             // "Velmora"
inline constexpr uint32_t kIdsWizardTitle = 5615;         // "Site Configuration Wizard"
inline constexpr uint32_t kIdsNewConfiguration = 5617;    // "New Configuration"
inline constexpr uint32_t kIdsLoadConfiguration = 5618;   // "Load Configuration"
inline constexpr uint32_t kIdsChangeConfiguration = 5619; // "Change Current Configuration"
inline constexpr uint32_t kIdsLoadFailed = 5620;          // "The configuration file could not be loaded:\n%s"
}  // namespace wizard_strings

namespace wizard_images {
inline constexpr uint32_t kIcon = 5111;
inline constexpr uint32_t kNext = 5112;
inline constexpr uint32_t kCancel = 5113;
inline constexpr uint32_t kBack = 5115;
inline constexpr uint32_t kFinish = 5116;
inline constexpr uint32_t kSketch = 5120;
}  // namespace wizard_images

void AddWizardResources(ui::ResourceModule& module);

}  // namespace velmora::pages::station
