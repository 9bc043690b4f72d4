/*
 * Fills a resource module with what the data collection page and the edge distance dialog show:
 * the compiled-in images, a table of texts and two popup menus. Each text and menu is stored under
 * an id from datacollection_ids.h, and the users ask for it by that id later, as the edge distance
 * dialog does for its title and buttons. The module therefore has to be filled before such a
 * window is built. Only the images depend on order, since they must be registered before they can
 * be loaded. Nothing is kept here between calls; all results go into the module passed in.
 */
#include "pages/transect/datacollection/datacollection_resources.h"

#include <QString>
#include <QtGlobal>

#include "pages/toolkit/foundation/page_resources.h"
#include "pages/toolkit/datacollection/datacollection_ids.h"

// The images compiled into this library (images/datacollection_images.qrc); registering them by
// name also keeps the linker from dropping them from the static library.
static void RegisterDataCollectionImages() { Q_INIT_RESOURCE(datacollection_images); }

namespace velmora::pages {

// Writes only into the module it is given, so the deliverable's module and a test's module are
// filled the same way. A new text or menu needs its id in datacollection_ids.h and its entry here;
// the ids are found through the using directive below.
void AddDataCollectionPageResources(ui::ResourceModule& module) {
    using namespace datacollection;
    // Must come before LoadImages, because in a static library Qt knows the compiled-in files only
    // after this registration, and the path below would lead nowhere without it. The call goes
    // through a function at file scope because Q_INIT_RESOURCE declares an external function and
    // cannot be used inside a namespace.
    RegisterDataCollectionImages();
    // The leading ":/" makes this a path in Qt's resource system, not a folder on disk. It has to
    // match the prefix and folder given in the .qrc file, so a rename there must be repeated here.
    LoadImages(module, QStringLiteral(":/TransectDataCollection/images"));
    // Texts with % places are format strings: a translation or rewording must keep the places'
    // number, types and order, because the arguments are passed by position. The discharge note,
    // for example, takes %d for the transect, then %u for the last ensemble in the file, then %u
    // for the one where the history row ends. "Transect %d Aborted due to " ends in a space so
    // that a cause can follow it. Several messages quote 'Transect Start' or 'Transect Stop', so
    // changing those labels means changing the quotes too.
    module.SetStrings({
        {kOutOfDate, u"Configuration is out of date.\nPlease, reload a configuration file in the Setup Page!"},
        {kOutOfDateCaption, u"Configuration Out of Date"},
        {kLoadFirst, u"Please, load a configuration file first in the Setup Page!"},
        {kNoConfigurationCaption, u"No Configuration File Loaded"},
        {kInvalidFolder, u"The current working folder is invalid.\nPlease check path or re-load a configuration file "
                         u"in the Setup Page if desired!"},
        {kInvalidFolderCaption, u"Invalid Working Folder"},
        {kLowDiskSpace, u"There is only %.2lf MB of available disk space, and ten minutes of ensembles take about "
                        u"%.2lf MB: the recording may stop before the transect ends.\nDo you wish to Proceed?"},
        {kWarningCaption, u"Warning"},
        {kTransectStart, u"Transect Start"},
        {kTransectStop, u"Transect Stop"},
        {kInitializing, u"Initializing..."},
        {kProgramming, u"Programming instrument..."},
        {kPleaseWait, u"(Please wait)"},
        {kCollectingEdge, u"Collecting Edge Data..."},
        {kHoldPosition, u"Please Hold Position"},
        {kTapToBegin, u"Tap 'Transect Start' to begin"},
        {kInProgress, u"Transect In Progress"},
        {kMoveToFarEdge, u"Move to the far edge"},
        {kFileSizeFailed, u"Failed to get file size of %s with error = %d."},
        {kInitializeError, u"Initialize Error"},
        {kSaveFailed, u"Attempt to save configuration XML file %s failed with error = %d."},
        {kCreateRawFailed, u"Attempt to create raw data file %s failed with error = %d."},
        {kRawNotEmpty, u"Raw data file %s is not empty at start of transect."},
        {kAbortedDueTo, u"Transect %d Aborted due to "},
        {kProgrammingError, u"Instrument Programming Error"},
        {kBreakNotAcknowledged, u"Break command was not acknowledged by the instrument.\nSelect Cancel to abort the "
                                u"transect (Recommended).\nSelect OK to continue the transect."},
        {kBreakAbortNote, u"Transect %d aborted due to no Break command acknowledgement at the begining of the "
                          u"transect."},
        {kBreakIgnoredNote, u"Operator ignored no acknowledgement to Break comand at begining of transect %d. "
                            u"Transect %d dataset may be corrupt or require renumbering."},
        {kProgrammingDone, u"Programming instrument (Done)"},
        {kRawMissingAtEnd, u"Raw data file %s does not exist at end of transect."},
        {kRawEmptyAtEnd, u"Raw data file %s is empty at end of transect."},
        {kReallyAbort, u"Do you really want to abort this Transect?"},
        {kAbortCaption, u"Abort?"},
        {kAbortedByUser, u"Transect %d Aborted by User"},
        {kInstrumentReconnect, u"Instrument Reconnect"},
        {kTransectAbortCaption, u"Transect Abort"},
        {kCommunicationError, u"Error in communication"},
        {kMissingEnsembles, u"Missing ensembles detected"},
        {kNoResultOfEnsembles, u"No result of the ensembles"},
        {kTransectSuccessful, u"Transect Successful"},
        {kBadDataCount, u"Nmb. Bad Data Received: %d"},
        {kNoValidEdge, u"No Valid Edge Measurement"},
        {kNoValidMeasurement, u"No Valid Measurement, move and tap"},
        {kStopForNewEdge, u"'Transect Stop' for new edge value"},
        {kAbort, u"Abort"},
        {kBad, u"BAD"},
        {kNoHistoryRecord, u"The transect is not added to the history."},
        {kRawHoldsNoneOfIt, u"Raw data file %s holds none of the transect's ensembles."},
        {kVelocityTitle, u"Mean Velocity over Distance"},
        {kDistanceTraveled, u"Distance Traveled"},
        {kDepth, u"Depth"},
        {kVelocity, u"Velocity"},
        {kBottomDepth, u"Bottom Depth"},
        {kDischargeTitle, u"Discharge over Distance"},
        {kDischarge, u"Discharge"},
        {kShipTrack, u"Ship Track"},
        {kDistanceEast, u"Distance East"},
        {kDistanceNorth, u"Distance North"},
        {kAvgVel, u"Avg Vel"},
        {kDistTraveled, u"Dist. Traveled"},
        {kLeftEdge, u"Left Edge"},
        {kRightEdge, u"Right Edge"},
        {kDisplay, u"Display"},
        {kSmallScreen, u"Small Screen"},
        {kFullScreen, u"Full Screen"},
        {kWaterVelocity, u"Water Velocity"},
        {kDistTravelled, u"Dist. Travelled"},
        {kEnterEdgeDistance, u"Enter Edge Distance"},
        {kOk, u"OK"},
        {kCancel, u"Cancel"},
        {kTransect, u"Transect"},
        {kResultNotPublished, u"Transect %d: the discharge of ensemble %u, the last one in the raw data file, was "
                              u"not computed in time; the history row ends at ensemble %u."},
        {kRawWriteFailed, u"The raw data file %s could not be written (error = %d: %s).\nThe ensembles from here on "
                          u"are not recorded; those written before are kept.\nEnd the transect with 'Transect Stop'."},
        {kStorageError, u"Storage Error"},
        {kRawNotRecorded, u"Raw Data Not Recorded"},
        {kRawFileLost, u"The raw data file %s is no longer the file this transect began writing: %s.\n%s; the "
                       u"ensembles from here on are not recorded.\nEnd the transect with 'Transect Stop'."},
        {kEndTheTransect, u"End the transect"},
        {kNumberNotAFile, u"%s is not a file but a folder, a named pipe or a device; the transect takes the next "
                          u"free number."},
        // The Setup page's question where the folder is chosen (the toolkit's text).
        {kVolatileStorage, u"You have selected to store your data in non-persistant storage.\nThis can result in LOSS "
                           u"OF DATA if the battery loses charge!!\nDo you wish to proceed?"},
    });
    // The outer "Menu" popup is a container: the entries meant for the operator are its children,
    // Digits directly and the three graphs one level deeper under Graph. The command ids are what
    // the page's OnMenuCommand receives, so entries can be reworded or moved freely as long as
    // each keeps its id.
    module.SetMenu(kDisplayMenu,
                   ui::MenuResource{{ui::MenuItem::Popup(
                       u"Menu", {ui::MenuItem::Command(u"Digits", kCmdDigits),
                                    ui::MenuItem::Popup(u"Graph", {ui::MenuItem::Command(u"Vel. Magnitude", kCmdVelMagnitude),
                                                                   ui::MenuItem::Command(u"Discharge", kCmdDischarge),
                                                                   ui::MenuItem::Command(u"Ship Track", kCmdShipTrack)})})}});
    // Built with the same outer "Menu" container as the display menu, so code that takes the first
    // popup's children works for both. The size entry reads Full Screen here; the text Small
    // Screen is in the string table above, not in this menu.
    module.SetMenu(kGraphMenu, ui::MenuResource{{ui::MenuItem::Popup(
                                   u"Menu", {ui::MenuItem::Command(u"Change Settings", kCmdChangeSettings),
                                              ui::MenuItem::Command(u"Full Screen", kCmdFullScreen)})}});
}

}  // namespace velmora::pages
