/*
 * Puts the fixed texts and two fixed menus of the Setup page and its Change Settings dialog into a
 * resource module that the caller supplies. One function does it in two steps: a single table
 * pairs string ids with their texts, then the units menu and the compass menu are set under their
 * own ids. Nothing is returned and no state is kept here, so the module is the only link to the
 * code that uses these resources. It has to be filled before a text or menu is looked up in it.
 */
#include "pages/toolkit/setup/setup_resources.h"

namespace velmora::pages {

// The load, factory default, change settings, save as and site wizard entries get their texts here
// but no menu. Keep string ids and command ids apart: kIdsLoad names a text, kIdLoad a command.
void AddSetupPageResources(ui::ResourceModule& module) {
    using namespace setup_strings;
    // Texts with % fields are printf-style formats, so the arguments must match them in number,
    // order and type: kIdsSaveFailed takes a string, then an integer. The 7.0 m column limit of
    // SSetupLimits reads 7.0m in the metric text and, converted, 22.966ft in the English one.
    // Limits written out as digits, such as 1 to 200 edge ensembles, do not follow a changed
    // constant and must be edited here, in both unit versions where there are two.
    module.SetStrings({
        {kIdsConfigurationFile, u"Configuration File"},
        {kIdsUnits, u"Units"},
        {kIdsCompass, u"Compass"},
        {kIdsError, u"Error"},
        {kIdsStorageError, u"Storage Error"},
        {kIdsNoFileLoaded, u"<No File Loaded...>"},
        {kIdsFactoryDefaultsLoaded, u"Factory Defaults Loaded"},
        {kIdsLoad, u"Load..."},
        {kIdsFactoryDefault, u"Factory Default"},
        {kIdsChangeSettings, u"Change Settings"},
        {kIdsRemainingDiskSpace, u"Remaining Disk Space:"},
        {kIdsCurrent, u"Current:"},
        {kIdsSaveAs, u"Save As..."},
        {kIdsSiteWizard, u"Site Configuration Wizard"},
        {kIdsCellSizeCaption, u"Cell Size"},
        {kIdsTransducerDepthCaption, u"Transd. Depth"},
        {kIdsCellCountCaption, u"# of Depth Cells"},
        {kIdsMaxDepthCaption, u"Max. Depth"},
        {kIdsReplaceFile, u"%s exits - do you want to replace the existing file?"},
        {kIdsSaveConfiguration, u"Save Configuration XML File"},
        {kIdsSaveConfigurationAs, u"Save Configuration File As..."},
        {kIdsSaveFailed, u"Attempt to save configuration XML file %s failed with error = %d."},
        {kIdsRootFolder, u"You have selected to store your data in a root directory.\n"
                         u"This can cause data recording failures and is NOT recommended!!\n"
                         u"Do you wish to proceed?"},
        {kIdsCompassCurrent, u"Current:"},
        {kIdsCompassUse, u"Use"},
        {kIdsCompassIgnore, u"Ignore"},
        {kIdsEnterEnsembles, u"Enter Nmb. of Ensembles"},
        {kIdsAverageAtEdge, u"Average at Edge"},
        {kIdsEnterDepths, u"Enter Depths and Velocity"},
        {kIdsTransducerDepth, u"Transducer Depth"},
        {kIdsMaxStreamDepth, u"Max. Stream Depth"},
        {kIdsMaxStreamVelocity, u"Max. Stream Vel."},
        {kIdsCalculatedValues, u"Calculated Values"},
        {kIdsMode, u"Mode"},
        {kIdsSeeDocs, u"(see docs)"},
        {kIdsLowNoise, u"Low Noise"},
        {kIdsDefault, u"Default"},
        {kIdsCellsCaption, u"# of Cells"},
        {kIdsCellSizeField, u"CellSize"},
        {kIdsMagVar, u"Mag. Var."},
        {kIdsColumnMetric, u"Please, enter a valid value. (Hint: The maximum stream depth minus the transducer "
                           u"immersion depth must not be negative nor greater than %.01lfm )"},
        {kIdsChangeSettingsError, u"Error"},
        {kIdsInfoTitle, u"Change Settings Info..."},
        {kIdsInfoText, u"<p>Enter the transducer immersion depth and the maximum stream depth.</p>"
                       u"<p>The cell size and the number of cells are calculated from them.</p>"
                       u"<p>Enter the number of ensembles to average at each edge.</p>"},
        {kIdsColumnEnglish, u"Please, enter a valid value. (Hint: The maximum stream depth minus the transducer "
                            u"immersion depth must not be negative nor greater than %.03lfft. )"},
        {kIdsCellSizeMetric,
         u"Please, enter a valid value. (Hint: The cellsize cannot be less than 2 cm or greater than %d cm)"},
        {kIdsWarning, u"Warning"},
        {kIdsCellSizeEnglish,
         u"Please, enter a valid value. (Hint: The cellsize cannot be less than 0.07 ft or greater than %.02lf ft)"},
        {kIdsCoverage, u"The selected depth cell size and # of cells will not profile all the way to the bottom.\n"
                       u"Do you wish to continue?"},
        {kIdsCellCountMessage,
         u"Please, enter a valid value. (Hint: The number of cells cannot be zero or greater than %d)"},
        {kIdsEdgeEnsembles, u"Please, enter a valid value. (Hint: The number of edge ensembles cannot be less than 1 "
                            u"or greater than 200)"},
        {kIdsCellSizeLowNoiseMetric,
         u"Please, enter a valid value. (Hint: The cellsize cannot be less than 1 cm or greater than 10 cm)"},
        {kIdsCellSizeLowNoiseEnglish,
         u"Please, enter a valid value. (Hint: The cellsize cannot be less than 0.03 ft or greater than 0.33 ft)"},
        {kIdsMagneticVariation, u"Your magnetic variation is an invalid entry. The magnetic variation should be set "
                                u"between -180 and +180 degrees."},
    });
    using ui::MenuItem;
    // The two commands sit one level down, inside the single popup entry, so the menu's top level
    // holds just that popup.
    module.SetMenu(setup_menu::kUnitsMenu,
                   {{MenuItem::Popup(u"Units", {MenuItem::Command(u"SI", setup_menu::kIdSI),
                                                MenuItem::Command(u"English", setup_menu::kIdEnglish)})}});
    // Same shape as the units menu. Its words are literals of their own, so changing
    // kIdsCompassUse or kIdsCompassIgnore in the table leaves these entries as they are.
    module.SetMenu(setup_menu::kCompassMenu,
                   {{MenuItem::Popup(u"Compass", {MenuItem::Command(u"Use", setup_menu::kIdCompassUse),
                                                  MenuItem::Command(u"Ignore", setup_menu::kIdCompassIgnore)})}});
}

}  // namespace velmora::pages
