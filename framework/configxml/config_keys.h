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

// --- The section-by-section measurement -------------------------------------------------------
// The site (the wizard's pages).
inline constexpr std::u16string_view kSite = u"Site";
inline constexpr std::u16string_view kAgency = u"Agency";
inline constexpr std::u16string_view kCountry = u"Country";
inline constexpr std::u16string_view kState = u"State";
inline constexpr std::u16string_view kCounty = u"County";
inline constexpr std::u16string_view kDistrict = u"District";
inline constexpr std::u16string_view kHydrologicUnit = u"HydrologicUnit";
inline constexpr std::u16string_view kParty = u"Party";
inline constexpr std::u16string_view kLocation = u"Location";
inline constexpr std::u16string_view kLocationNumber = u"Number";
inline constexpr std::u16string_view kLocationName = u"Name";
inline constexpr std::u16string_view kLocationDescription = u"Description";
inline constexpr std::u16string_view kAdcpMeasurement = u"ADCPMeasurement";
inline constexpr std::u16string_view kBoatMotorUsed = u"BoatMotorUsed";
inline constexpr std::u16string_view kHistory = u"History";
inline constexpr std::u16string_view kCreateDate = u"CreateDate";
inline constexpr std::u16string_view kCreateUser = u"CreateUser";
inline constexpr std::u16string_view kAdcp = u"ADCP";
inline constexpr std::u16string_view kMeterNumber = u"MeterNumber";

// SiteConfiguration: the verticals' spacing, the edges and the measurement's progress.
inline constexpr std::u16string_view kSiteConfiguration = u"SiteConfiguration";
inline constexpr std::u16string_view kMeasurementType = u"MeasurementType";
inline constexpr std::u16string_view kMaxNmbMeasurements = u"MaxNmbMeasurements";
inline constexpr std::u16string_view kInitialPoint = u"InitialPoint";
inline constexpr std::u16string_view kLeftEdgeDistance = u"LeftEdgeDistance";
inline constexpr std::u16string_view kRightEdgeDistance = u"RightEdgeDistance";
inline constexpr std::u16string_view kLeftDistance = u"LeftDistance";
inline constexpr std::u16string_view kRightDistance = u"RightDistance";
inline constexpr std::u16string_view kSpacingDistance = u"SpacingDistance";
inline constexpr std::u16string_view kStnStageRatedQ = u"StnStageRatedQ";
inline constexpr std::u16string_view kMeasurementAngle = u"MeasurementAngle";
inline constexpr std::u16string_view kStationStage = u"StationStage";
inline constexpr std::u16string_view kSIUnits = u"SIUnits";            // "YES" / "NO"
inline constexpr std::u16string_view kIPOnLeftBank = u"IPOnLeftBank";  // "YES" / "NO"
inline constexpr std::u16string_view kLastEdgeDone = u"LastEdgeDone";  // "YES" / "NO"
inline constexpr std::u16string_view kSectFlowAngle = u"SectFlowAngle";
inline constexpr std::u16string_view kLeftEdgeDepth = u"LeftEdgeDepth";
inline constexpr std::u16string_view kRightEdgeDepth = u"RightEdgeDepth";
inline constexpr std::u16string_view kLeftEdgeVelCor = u"LeftEdgeVelCor";
inline constexpr std::u16string_view kRightEdgeVelCor = u"RightEdgeVelCor";
inline constexpr std::u16string_view kLeftEdgeFlowAngle = u"LeftEdgeFlowAngle";
inline constexpr std::u16string_view kRightEdgeFlowAngle = u"RightEdgeFlowAngle";

// Discharge, the section-by-section keys.
inline constexpr std::u16string_view kSectionSampleTime = u"Section_Sample_Time";
inline constexpr std::u16string_view kNmbPingsPercent = u"Nmb_Pings_Percent";
inline constexpr std::u16string_view kPingPerSample = u"Ping_Per_Sample";
inline constexpr std::u16string_view kSectionDistance = u"Section_Distance";
inline constexpr std::u16string_view kPrevSectionDistance = u"Prev_Section_Distance";
inline constexpr std::u16string_view kNextSectionDistance = u"Next_Section_Distance";
inline constexpr std::u16string_view kEdgeDistance = u"Edge_Distance";  // the edge's distance, "%.03lf"
inline constexpr std::u16string_view kStnInsertDetected = u"Stn_Insert_Detected";
inline constexpr std::u16string_view kEdgeMeasurement = u"Edge_Measurement";              // "YES" / "NO"
inline constexpr std::u16string_view kFirstEdgeMeasurement = u"First_Edge_Measurement";  // "YES" / "NO"
inline constexpr std::u16string_view kLastEdgeMeasurement = u"Last_Edge_Measurement";    // "YES" / "NO"
inline constexpr std::u16string_view kUseEdgeCoeff = u"Use_Edge_Coeff";
inline constexpr std::u16string_view kUseEdgeShape = u"Use_Edge_Shape";

// The edge coefficients as the wizard writes them, and the instrument's settings.
inline constexpr std::u16string_view kLeftEdgeCoefficient = u"LeftEdgeCoefficient";
inline constexpr std::u16string_view kRightEdgeCoefficient = u"RightEdgeCoefficient";
inline constexpr std::u16string_view kEncoding = u"Encoding";
inline constexpr std::u16string_view kAdcpSettings = u"ADCPSettings";
inline constexpr std::u16string_view kBlankingDistance = u"BlankingDistance";
inline constexpr std::u16string_view kDepthCellSize = u"DepthCellSize";
inline constexpr std::u16string_view kNmbDepthCells = u"NmbDepthCells";
inline constexpr std::u16string_view kAdcpDepth = u"ADCPDepth";

// The station list: Configuration/Stations, one entry a station, each with these values.
inline constexpr std::u16string_view kStations = u"Stations";
inline constexpr std::u16string_view kStationsPath = u"Configuration/Stations";
inline constexpr std::u16string_view kValidation = u"Validation";
inline constexpr std::u16string_view kSectionInserted = u"SectionInserted";  // "YES" / "NO"
inline constexpr std::u16string_view kDistanceFromIP = u"DistanceFromIP";
inline constexpr std::u16string_view kBeginFilePtr = u"BeginFilePtr";
inline constexpr std::u16string_view kEndFilePtr = u"EndFilePtr";
inline constexpr std::u16string_view kMeanDistance = u"MeanDistance";
inline constexpr std::u16string_view kStationTransducerDepth = u"Transducer_Depth";
inline constexpr std::u16string_view kManInputDepth = u"Man_Input_Depth";
inline constexpr std::u16string_view kSectFlowAngleOfStation = u"Sect_Flow_Angle";

}  // namespace velmora::keys
