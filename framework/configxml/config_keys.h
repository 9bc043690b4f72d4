// The names of the configuration's sections and keys, for everything that reads or writes them (the
// pages of both applications, the discharge behaviours, the notes). Every name is a fixed constant:
// nothing builds a name from parts, and no section or key is written as a literal elsewhere. A name that carries a unit writes blanks as "_", "(" as "Q4H",
// ")" as "H4Q" and "/" as "K8Z" ("ADCP_Transducer_Depth_Q4HmH4Q" reads "ADCP Transducer Depth
// (m)"); the unit in a name is the unit stored. Stored values are metric whatever the display
// units.
#pragma once

#include <string_view>

namespace velmora::keys {

// The root element of a measurement configuration file.
inline constexpr std::u16string_view kConfiguration = u"Configuration";
// Where the factory default lives in the framework's setup file.
inline constexpr std::u16string_view kFactoryDefaultPath = u"TAVO/Defaults/Application/Configuration";

// --- Recording ------------------------------------------------------------------------------
inline constexpr std::u16string_view kRecording = u"Recording";
inline constexpr std::u16string_view kOutputDirectory = u"Output_Directory";            // ends with "\"
inline constexpr std::u16string_view kFilenamePrefix = u"Filename_Prefix";
inline constexpr std::u16string_view kNextTransectNumber = u"Next_Transect_Number";      // "%d"
inline constexpr std::u16string_view kCurrentTransectNumber = u"Current_Transect_Number";  // "%d"
inline constexpr std::u16string_view kCoordinateSystem = u"Coordinate_System";  // "Earth", "Ship", "Instrument"

// --- Offsets --------------------------------------------------------------------------------
inline constexpr std::u16string_view kOffsets = u"Offsets";
inline constexpr std::u16string_view kTransducerDepth = u"ADCP_Transducer_Depth_Q4HmH4Q";    // m, "%.03lf"
inline constexpr std::u16string_view kMaxStreamDepth = u"Max_Stream_Depth_Q4HmH4Q";          // m, "%.03lf"
inline constexpr std::u16string_view kMaxStreamVelocity = u"Max_Stream_Velocity";           // m/s, "%.03lf"
inline constexpr std::u16string_view kMagneticVariation = u"Magnetic_Variation_Q4HdegH4Q";  // degrees

// --- Discharge ------------------------------------------------------------------------------
inline constexpr std::u16string_view kDischarge = u"Discharge";
inline constexpr std::u16string_view kShorePingsAvg = u"Shore_Pings_Avg";  // 1..200, "%d"
inline constexpr std::u16string_view kCutTopBins = u"Cut_Top_Bins";
inline constexpr std::u16string_view kCutBinsAboveSidelobe = u"Cut_Bins_Above_Sidelobe";
inline constexpr std::u16string_view kLeftEdgeSlopeCoeff = u"Left_Edge_Slope_Coeff";
inline constexpr std::u16string_view kRightEdgeSlopeCoeff = u"Right_Edge_Slope_Coeff";
inline constexpr std::u16string_view kRiverLeftEdgeType = u"River_Left_Edge_Type";
inline constexpr std::u16string_view kRiverRightEdgeType = u"River_Right_Edge_Type";
inline constexpr std::u16string_view kPowerCurveCoef = u"Power_Curve_Coef";
inline constexpr std::u16string_view kTopDischargeEstimate = u"Top_Discharge_Estimate";
inline constexpr std::u16string_view kBottomDischargeEstimate = u"Bottom_Discharge_Estimate";

// --- Edge_Estimates -------------------------------------------------------------------------
inline constexpr std::u16string_view kEdgeEstimates = u"Edge_Estimates";
inline constexpr std::u16string_view kBeginLeftBank = u"Begin_Left_Bank";  // "YES" / "NO"
inline constexpr std::u16string_view kBeginShoreDistance = u"Begin_Shore_Distance";  // m, "%lf"
inline constexpr std::u16string_view kEndShoreDistance = u"End_Shore_Distance";      // m, "%lf"

// --- Processing, Depth_Sounder (read only: they come with the file) ---------------------------
inline constexpr std::u16string_view kProcessing = u"Processing";
inline constexpr std::u16string_view kCrossAreaType = u"Cross_Area_Type";
inline constexpr std::u16string_view kProjectionAngle = u"Projection_Angle_Q4HdegH4Q";
inline constexpr std::u16string_view kUse3BeamSolutionForWT = u"Use_3_Beam_Solution_For_WT";
inline constexpr std::u16string_view kUse3BeamSolutionForBT = u"Use_3_Beam_Solution_For_BT";
inline constexpr std::u16string_view kWTUpVelocityThreshold = u"WT_Up_Velocity_Threshold_Q4HmK8ZsH4Q";
inline constexpr std::u16string_view kWTErrorVelocityThreshold = u"WT_Error_Velocity_Threshold_Q4HmK8ZsH4Q";
inline constexpr std::u16string_view kBTUpVelocityThreshold = u"BT_Up_Velocity_Threshold_Q4HmK8ZsH4Q";
inline constexpr std::u16string_view kBTErrorVelocityThreshold = u"BT_Error_Velocity_Threshold_Q4HmK8ZsH4Q";
inline constexpr std::u16string_view kDepthSounder = u"Depth_Sounder";
inline constexpr std::u16string_view kUseDepthSounderInProcessing = u"Use_Depth_Sounder_In_Processing";

// --- Version, self-test, notes ----------------------------------------------------------------
inline constexpr std::u16string_view kVelmora = u"Velmora";
inline constexpr std::u16string_view kVersion = u"Version";
inline constexpr std::u16string_view kSelfTest = u"SelfTest";
inline constexpr std::u16string_view kSelfTestInstrument = u"Instrument";
inline constexpr std::u16string_view kPreDeploymentTest = u"PreDeploymentTest";
inline constexpr std::u16string_view kNotes = u"Notes";  // keys "Note_0", "Note_1", ...

// --- Command lists: each child element is named by one instrument command ----------------------
inline constexpr std::u16string_view kFixedCommands = u"Fixed_Commands";
inline constexpr std::u16string_view kWizardCommands = u"Wizard_Commands";
inline constexpr std::u16string_view kCommands = u"Commands";

// --- Coordinate systems -----------------------------------------------------------------------
inline constexpr std::u16string_view kEarth = u"Earth";
inline constexpr std::u16string_view kShip = u"Ship";
inline constexpr std::u16string_view kInstrument = u"Instrument";

}  // namespace velmora::keys
