#include "pages/toolkit/playback/playback_resources.h"

namespace velmora::pages {

void AddPlaybackPageResources(ui::ResourceModule& module) {
    module.SetStrings({
        {IDS_PB_ENSEMBLE_LINE, u"Ensemble Nmb.%d (%d-%d)"},
        {IDS_PB_EDGE, u"Edge"},
        {IDS_PB_NO_FILE, u"<No File Selected...>"},
        {IDS_PB_LEFT_EDGE, u"Left %.02lf "},
        {IDS_PB_RIGHT_EDGE, u"Right %.02lf "},
        {IDS_PB_FILE_TITLE, u"ADCP File Selection (*r.0xx)"},
        {IDS_PB_STORAGE_ERROR, u"Storage Error"},
        {IDS_PB_DISPLAY, u"Display"},
        {IDS_PB_BAD, u"BAD"},
        {IDS_PB_DEPTH, u"Depth"},
        {IDS_PB_VELOCITY, u"Velocity"},
        {IDS_PB_SMALL_SCREEN, u"Small Screen"},
        {IDS_PB_FULL_SCREEN, u"Full Screen"},
        {IDS_PB_DISCHARGE, u"Discharge"},
        {IDS_PB_VELOCITY_TITLE, u"Mean Velocity over Distance"},
        {IDS_PB_DISCHARGE_TITLE, u"Discharge over Distance"},
        {IDS_PB_BOTTOM_DEPTH, u"Bottom Depth"},
        {IDS_PB_AVG_VEL, u"Avg Vel"},
        {IDS_PB_GROUP_DISCHARGE, u"Discharge"},
        {IDS_PB_GROUP_DEPTH, u"Bottom Depth"},
        {IDS_PB_GROUP_DISTANCE, u"Dist. Traveled"},
        {IDS_PB_WARNING, u"Warning"},
        {IDS_PB_FILE, u"File"},
        {IDS_PB_DEFAULTS_LOADED, u"The Configuration file could not be found! The Factory Defaults have been loaded."},
        {IDS_PB_DEFAULTS_FAILED, u"The Factory Defaults could not be loaded. Playback can not proceed with this file."},
        {IDS_PB_PROCESSING, u" Processing - Please Wait !"},
        {IDS_PB_SHIP_TRACK_TITLE, u"Ship Track"},
        {IDS_PB_DISTANCE_NORTH, u"Distance North"},
        {IDS_PB_DISTANCE_EAST, u"Distance East"},
        {IDS_PB_SHIP_TRACK, u"Ship Track"},
        {IDS_PB_DISTANCE_TRAVELED, u"Distance Traveled"},
        {IDS_PB_CORRUPT, u"The %s file is corrupt!\nPlayback can not proceed with the selected raw data file."},
        {IDS_PB_LOADING_ERROR, u"File Loading Error"},
        {IDS_PB_NO_SECTIONS, u"No Valid Sections Found"},
        {IDS_PB_OPEN_FAILED, u"Failed to open %s!\nError code = %#X\nPlease select another file."},
        {IDS_PB_WRONG_TYPE, u"Wrong file type!\nPlease select another file."},
        {IDS_PB_COMPLETED, u"Loading File Completed."},
        {IDS_PB_LOAD_INFORMATION, u"File Load Information"},
        {IDS_PB_NO_RESOURCES, u"Insufficent resources to validate file!\nFile not Validated."},
        {IDS_PB_INSERT_ERROR, u"Insert Station Process Error"},
        {IDS_PB_INSERT_FAILED, u"The Insert Station Process failed with the following error: %s"},
        {IDS_PB_COMPLETED_NO_END, u"Loading File Completed.\nNo End Edge of Water Detected!!"},
        {IDS_PB_STATIONS_NOT_FOUND,
         u"The raw data file does not give these stations of the measurement: %s.\n"
         u"No discharge is shown for the measurement."},
    });
    using ui::MenuItem;
    module.SetMenu(IDR_PB_FILE_MENU, {{MenuItem::Popup(u"Menu", {MenuItem::Command(u"Load...", ID_PB_LOAD)})}});
    module.SetMenu(IDR_PB_DISPLAY_MENU,
                   {{MenuItem::Popup(u"Menu", {MenuItem::Command(u"Digits", ID_PB_DIGITS),
                                               MenuItem::Popup(u"Graph",
                                                               {MenuItem::Command(u"Vel. Magnitude", ID_PB_VEL_MAGNITUDE),
                                                                MenuItem::Command(u"Discharge", ID_PB_DISCHARGE),
                                                                MenuItem::Command(u"Ship Track", ID_PB_SHIP_TRACK)})})}});
    module.SetMenu(IDR_PB_GRAPH_MENU,
                   {{MenuItem::Popup(u"Menu", {MenuItem::Command(u"Change Settings", ID_PB_CHANGE_SETTINGS),
                                               MenuItem::Command(u"Full Screen", ID_PB_FULL_SCREEN)})}});
}

}  // namespace velmora::pages
