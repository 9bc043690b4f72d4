/*
 * Fills a resource module with the wizard's texts and images. The ids come from two headers:
 * wizard_strings holds captions, titles and the file messages, wizard_texts holds the field names,
 * heads and hints of the pages. The page checks look their texts up by these ids through
 * PageResources and build their messages from them. The images come from Qt resources compiled
 * into the library, which have to be registered before they are loaded.
 */
#include "pages/station/wizard/wizard_resources.h"

#include <QString>
#include <QtGlobal>

#include "pages/station/wizard/wizard_pages_model.h"
#include "pages/toolkit/foundation/page_resources.h"

// The images compiled into this library (images/wizard_images.qrc); registering them by name also
// keeps the linker from dropping them from the static library.
static void RegisterWizardImages() { Q_INIT_RESOURCE(wizard_images); }

namespace velmora::pages::station {

// The texts are set in one call from one list, so a new text needs an id in a header and an entry
// here. Text and image ids are separate sets: 5111 is both kIdsError and wizard_images::kIcon, so
// a number alone does not tell which is meant.
void AddWizardResources(ui::ResourceModule& module) {
    using namespace wizard_strings;
    using namespace wizard_texts;
    // CheckMessage joins a head straight to the field names, so the space that ends kStationHead
    // is part of the message: an empty number and name read "Please, enter the following data
    // fields: Station Number, Station Name". kRatedQ and kMagneticVariation are whole sentences
    // shown without a head. kEdgesEqual names two fields in one entry, which fits the comma-joined
    // list. Texts holding a % placeholder are format strings, so a changed placeholder must still
    // match the arguments passed for it.
    module.SetStrings({
        {kIdsError, u"Error"},
        {kIdsCheckData, u"Check Data"},
        {kIdsMissingData, u"Missing Data"},
        {kIdsErrorCaption, u"Error"},
        {kIdsWarning, u"Warning"},
        {kIdsStorageError, u"Storage Error"},
        {kIdsSaveConfigXml, u"Save Configuration XML File"},
        {kIdsSaveConfigAs, u"Save Configuration File As..."},
        {kIdsRootFolder, u"You have selected to store your data in a root directory.\nThis can cause data recording "
                         u"failures and is NOT recommended!!\nDo you wish to proceed?"},
        {kIdsReplaceFile, u"%s exits - do you want to replace the existing file?"},
        {kIdsSelectConfig, u"Configuration File Selection (*.xml)"},
        {kIdsNext, u"Next"},
        {kIdsFinish, u"Finish"},
        {kIdsProduct, u"Velmora"},
        {kIdsWizardTitle, u"Site Configuration Wizard"},
        {kIdsNewConfiguration, u"New Configuration"},
        {kIdsLoadConfiguration, u"Load Configuration"},
        {kIdsChangeConfiguration, u"Change Current Configuration"},
        {kIdsLoadFailed, u"The configuration file could not be loaded; the current configuration is kept.\n%s"},
        {kStationHead, u"Please, enter the following data fields: "},
        {kStationNumber, u"Station Number"},
        {kStationName, u"Station Name"},
        {kMeasurementNumber, u"Measurement Number"},
        {kRatedQ, u"Please, enter a valid value. (Hint: The Rated Q for Station Stage must be greater than zero)"},
        {kPartyHead, u"Please, enter the following data fields:"},
        {kParty, u"Party"},
        {kSerialNumber, u"ADCP Serial Number"},
        {kSpacingHead, u"Please, check the following data fields: "},
        {kSpacingDistance, u"Spacing Distance"},
        {kMeasurementCount, u"Nmb. of Measurement"},
        {kEdgesHead, u"Please, check the following data fields: "},
        {kInitialPoint, u"Initial Point"},
        {kEdgesEqual, u"Right Edge, Left Edge"},
        {kLeftDistance, u"Left Distance"},
        {kRightDistance, u"Right Distance"},
        {kEdgeTypeHead, u"Please, check the following data fields: "},
        {kLeftCoefficient, u"Left Coefficient"},
        {kRightCoefficient, u"Right Coefficient"},
        {kAdcpHead, u"Please, check the following data fields: "},
        {kCellSize, u"Cell Size"},
        {kTransducerDepth, u"TransDucer Depth"},
        {kMaxStreamDepth, u"Max. Stream Depth"},
        {kDepthCells, u"Nmb. Depth Cells"},
        {kCellSizeSi, u"Please, enter a valid value. (Hint: The cellsize cannot be less than 2 cm or greater than %d cm)"},
        {kCellSizeEnglish, u"Please, enter a valid value. (Hint: The cellsize cannot be less than 0.07 ft or greater "
                           u"than %.03lf ft)"},
        {kCellSizeLowNoiseSi,
         u"Please, enter a valid value. (Hint: The cellsize cannot be less than 1 cm or greater than 10 cm)"},
        {kCellSizeLowNoiseEnglish,
         u"Please, enter a valid value. (Hint: The cellsize cannot be less than 0.03 ft or greater than 0.33 ft)"},
        {kCellCount, u"Please, enter a valid value. (Hint: The number of cells cannot be zero or greater than %d)"},
        {kRangeSi, u"Please, enter a valid value. (Hint: The maximum stream depth minus the transducer immersion depth "
                   u"must not be negative nor greater than %.01lfm )"},
        {kRangeEnglish, u"Please, enter a valid value. (Hint: The maximum stream depth minus the transducer immersion "
                        u"depth must not be negative nor greater than %.03lfft. )"},
        {kCoverage, u"The selected depth cell size and # of cells will not profile all the way to the bottom.\nDo you "
                    u"wish to continue?"},
        {kFileHead, u"Please, enter the following data fields: "},
        {kFileName, u"File Name"},
        {kSamplingHead, u"Please, check the following data fields: "},
        {kSampleTime, u"Section Sample Time"},
        {kMagneticVariation, u"Magnetic Variation should be set between -180 and +180 degrees."},
        {kEnterInitialPoint, u"Enter the Initial Point value (default = 0)"},
        {kEnterLeftEdge, u"Enter the Left Edge Distance"},
        {kEnterLeftDistance, u"Enter Left Distance with GoodBins > 2"},
        {kEnterRightDistance, u"Enter Right Distance with GoodBins > 2"},
        {kEnterRightEdge, u"Enter the Right Edge Distance"},
    });
    // Has to run before LoadImages, because files under a ":/" path can be found once their
    // resource data is registered. The helper stands outside the namespace because Q_INIT_RESOURCE
    // does not work inside one.
    RegisterWizardImages();
    // The ":/" prefix makes Qt read from the compiled-in resources and not from the disk.
    LoadImages(module, QStringLiteral(":/StationWizard/images"));
}

}  // namespace velmora::pages::station
