// Resource and control ids of the DataCollection page and its edge distance dialog, and the ids of
// the texts they show (texts 6400 to 6479; AddDataCollectionPageResources fills them).
#pragma once

#include <cstdint>

namespace velmora::pages::datacollection {

// --- Page (dialog 6124) ------------------------------------------------------------------------
inline constexpr uint32_t kDialog = 6124;
inline constexpr uint32_t kProgress = 6202;
inline constexpr uint32_t kAbortButton = 6203;
inline constexpr uint32_t kIndicator = 6205;
inline constexpr uint32_t kLeftEdgeLabel = 6207;
inline constexpr uint32_t kRightEdgeLabel = 6208;
inline constexpr uint32_t kTransectButton = 6210;
// 6217 and 6218 come back as kLeftField and kRightField of the edge distance dialog, so a control
// is known only by its dialog and its id together.
inline constexpr uint32_t kLeftEdgeBox = 6217;
inline constexpr uint32_t kRightEdgeBox = 6218;
inline constexpr uint32_t kEdgeArrow = 6222;
inline constexpr uint32_t kStatusLine1 = 6225;
inline constexpr uint32_t kStatusLine2 = 6226;
// Another number used twice: in the edge distance dialog 6240 is the backspace key, the last entry
// of kKeys.
inline constexpr uint32_t kDisplayButton = 6240;
inline constexpr uint32_t kValueBoxes[4] = {6243, 6244, 6245, 6246};  // velocity, discharge, depth, distance
inline constexpr uint32_t kGroupBoxes[4] = {6253, 6254, 6255, 6256};
inline constexpr uint32_t kFrame = 6273;
inline constexpr uint32_t kGraphWindow = 6276;

// Images and menus.
inline constexpr uint32_t kArrowRight = 6125;  // travel towards the right bank
inline constexpr uint32_t kArrowLeft = 6126;
inline constexpr uint32_t kMenuIcon = 6201;
// The same number as the control kRightEdgeLabel. One names an image and the other a control, so
// the two constants cannot be swapped although they compare equal.
inline constexpr uint32_t kIndicatorBitmap = 6208;
inline constexpr uint32_t kDisplayMenu = 6138;
inline constexpr uint32_t kGraphMenu = 6277;

// Menu commands.
inline constexpr uint32_t kCmdDigits = 6818;
inline constexpr uint32_t kCmdChangeSettings = 6823;
inline constexpr uint32_t kCmdFullScreen = 6824;
inline constexpr uint32_t kCmdDischarge = 6825;
inline constexpr uint32_t kCmdVelMagnitude = 6826;
inline constexpr uint32_t kCmdShipTrack = 6829;

// --- Edge distance dialog (dialog 6127) -------------------------------------------------------
inline constexpr uint32_t kEdgeDialog = 6127;
inline constexpr uint32_t kLeftRadio = 6215;
inline constexpr uint32_t kRightRadio = 6216;
inline constexpr uint32_t kLeftField = 6217;
inline constexpr uint32_t kRightField = 6218;
inline constexpr uint32_t kLeftUnit = 6223;
inline constexpr uint32_t kRightUnit = 6224;
inline constexpr uint32_t kCaptionBox = 6324;
// Keys in the order 1 to 9, ".", 0, backspace, and their icons.
inline constexpr uint32_t kKeys[12] = {6229, 6230, 6231, 6232, 6233, 6234, 6235, 6236, 6237, 6239, 6238, 6240};
// One index means the same key in kKeys, here and in kKeyIcons, so a change of order must be made
// in all three: index 9 is control 6239, ".", icon 6140, and index 10 is control 6238, "0", icon
// 6137. The final 8 is the backspace control character.
inline constexpr char16_t kKeyCharacters[12] = {u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u'.', u'0', 8};
// The icon numbers do not follow the digits throughout: 1 to 8 have 6129 to 6136, but 9 has 6128.
// They have to be looked up by index, not calculated from the key.
inline constexpr uint32_t kKeyIcons[12] = {6129, 6130, 6131, 6132, 6133, 6134, 6135, 6136, 6128, 6140, 6137, 6139};

// --- Texts --------------------------------------------------------------------------------------
enum Text : uint32_t {
    // Only this first value is written out and the others count up from it. An entry put in the
    // middle would shift the id of each text after it, so a new one keeps the existing ids only at
    // the end.
    kOutOfDate = 6400,
    kOutOfDateCaption,
    kLoadFirst,
    kNoConfigurationCaption,
    kInvalidFolder,
    kInvalidFolderCaption,
    kLowDiskSpace,
    kWarningCaption,
    kTransectStart,
    kTransectStop,
    kInitializing,  // 6410
    kProgramming,
    kPleaseWait,
    kCollectingEdge,
    kHoldPosition,
    kTapToBegin,
    kInProgress,
    kMoveToFarEdge,
    kFileSizeFailed,
    kInitializeError,
    kSaveFailed,  // 6420
    kCreateRawFailed,
    kRawNotEmpty,
    kAbortedDueTo,
    kProgrammingError,
    kBreakNotAcknowledged,
    kBreakAbortNote,
    kBreakIgnoredNote,
    kProgrammingDone,
    kRawMissingAtEnd,
    kRawEmptyAtEnd,  // 6430
    kReallyAbort,
    kAbortCaption,
    kAbortedByUser,
    kInstrumentReconnect,
    kTransectAbortCaption,
    kCommunicationError,
    kMissingEnsembles,
    kTransectSuccessful,
    kBadDataCount,
    kNoValidEdge,  // 6440
    kNoValidMeasurement,
    kStopForNewEdge,
    kAbort,
    kBad,
    kNoHistoryRecord,
    kVelocityTitle,
    // The x caption of the velocity and discharge graphs, to which CaptionsFor adds the unit.
    // kDistTraveled and kDistTravelled are texts with ids of their own, not other names for this
    // one.
    kDistanceTraveled,
    kDepth,
    kVelocity,
    kBottomDepth,  // 6450
    kDischargeTitle,
    kDischarge,
    // Serves twice in CaptionsFor: as the ship track's title and as its single legend entry.
    kShipTrack,
    kDistanceEast,
    kDistanceNorth,
    kAvgVel,
    kDistTraveled,
    kLeftEdge,
    kRightEdge,
    kDisplay,  // 6460
    kSmallScreen,
    kFullScreen,
    kWaterVelocity,
    kDistTravelled,
    kEnterEdgeDistance,
    kOk,
    kCancel,
    kTransect,
    kResultNotPublished,
    kRawWriteFailed,  // 6470
    kStorageError,
    kRawNotRecorded,
    kEndTheTransect,
    kNumberNotAFile,
    kVolatileStorage,
    kRawFileLost,
    // This is 6477 and the entry after it 6478, which leaves one free id in the range up to 6479.
    kNoResultOfEnsembles,
    kRawHoldsNoneOfIt,
};

}  // namespace velmora::pages::datacollection
