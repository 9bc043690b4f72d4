// The playback page's texts and menus, filled into the resource module of the deliverable that
// compiles the page, under the moving-boat deliverable's ids.
#pragma once

#include <cstdint>

#include "platform/ui/resources.h"

namespace velmora::pages {

// Texts.
enum ePLAYBACK_STRING : uint32_t {
    IDS_PB_ENSEMBLE_LINE = 6105,      // "Ensemble Nmb.%d (%d-%d)"
    IDS_PB_EDGE = 6106,               // "Edge"
    IDS_PB_NO_FILE = 6155,            // "<No File Selected...>"
    IDS_PB_LEFT_EDGE = 6156,          // "Left %.02lf "
    IDS_PB_RIGHT_EDGE = 6157,         // "Right %.02lf "
    IDS_PB_FILE_TITLE = 6158,         // "ADCP File Selection (*r.0xx)"
    IDS_PB_STORAGE_ERROR = 6172,      // "Storage Error"
    IDS_PB_DISPLAY = 6554,            // "Display"
    IDS_PB_BAD = 6559,                // "BAD"
    IDS_PB_DEPTH = 6581,              // "Depth"
    IDS_PB_VELOCITY = 6589,           // "Velocity"
    IDS_PB_SMALL_SCREEN = 6610,       // "Small Screen"
    IDS_PB_FULL_SCREEN = 6611,        // "Full Screen"
    IDS_PB_DISCHARGE = 6614,          // "Discharge"
    IDS_PB_VELOCITY_TITLE = 6620,     // "Mean Velocity over Distance"
    IDS_PB_DISCHARGE_TITLE = 6622,    // "Discharge over Distance"
    IDS_PB_BOTTOM_DEPTH = 6623,       // "Bottom Depth"
    IDS_PB_AVG_VEL = 6675,            // "Avg Vel"
    IDS_PB_GROUP_DISCHARGE = 6676,    // "Discharge"
    IDS_PB_GROUP_DEPTH = 6677,        // "Bottom Depth"
    IDS_PB_GROUP_DISTANCE = 6678,     // "Dist. Traveled"
    IDS_PB_WARNING = 6679,            // "Warning"
    IDS_PB_FILE = 6680,               // "File"
    IDS_PB_DEFAULTS_LOADED = 6681,
    IDS_PB_DEFAULTS_FAILED = 6682,
    IDS_PB_PROCESSING = 6683,         // " Processing - Please Wait !"
    IDS_PB_SHIP_TRACK_TITLE = 6689,   // "Ship Track"
    IDS_PB_DISTANCE_NORTH = 6690,     // "Distance North"
    IDS_PB_DISTANCE_EAST = 6691,      // "Distance East"
    IDS_PB_SHIP_TRACK = 6692,         // "Ship Track"
    IDS_PB_DISTANCE_TRAVELED = 6715,  // "Distance Traveled"
    IDS_PB_CORRUPT = 6734,
    IDS_PB_LOADING_ERROR = 6735,      // "File Loading Error"
    IDS_PB_NO_SECTIONS = 6736,        // "No Valid Sections Found"
    IDS_PB_OPEN_FAILED = 6737,
    IDS_PB_WRONG_TYPE = 6738,
    IDS_PB_COMPLETED = 6739,          // "Loading File Completed."
    IDS_PB_LOAD_INFORMATION = 6740,   // "File Load Information"
    IDS_PB_NO_RESOURCES = 6743,
    IDS_PB_INSERT_ERROR = 6757,       // "Insert Station Process Error"
    IDS_PB_INSERT_FAILED = 6758,
    IDS_PB_COMPLETED_NO_END = 6767,
    IDS_PB_STATIONS_NOT_FOUND = 6768,  // the stations of the list a replay did not find
};

// Menus and their commands.
enum ePLAYBACK_MENU : uint32_t {
    IDR_PB_DISPLAY_MENU = 6138,  // "Digits", "Graph" > "Vel. Magnitude", "Discharge", "Ship Track"
    IDR_PB_FILE_MENU = 6143,     // "Load..."
    IDR_PB_GRAPH_MENU = 6277,    // "Change Settings", "Full Screen": the tap-and-hold popup
    IDD_PLAYBACK = 6141,
    IDI_PB_BUTTON = 6201,        // the File and Display buttons' icon
    ID_PB_LOAD = 6807,
    ID_PB_DIGITS = 6818,
    ID_PB_CHANGE_SETTINGS = 6823,
    ID_PB_FULL_SCREEN = 6824,
    ID_PB_DISCHARGE = 6825,
    ID_PB_VEL_MAGNITUDE = 6826,
    ID_PB_SHIP_TRACK = 6829,
};

// Fills the page's texts and menus into the deliverable's module.
void AddPlaybackPageResources(ui::ResourceModule& module);

}  // namespace velmora::pages
