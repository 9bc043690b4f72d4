// S_WIZARD_DATA: the section-by-section application's picture of its site configuration (who
// measures where, how the positions are spaced, where the edges of water lie, how the instrument
// is set up and each station sampled). The site configuration wizard edits it; the Setup page
// hands a copy to the other pages with "WizardData" (size 4, data = the address of a record that
// lives only during the call), and the Measurement and Summary pages keep copies of their own.
//
// The texts are owned strings, so a record is copied by value (assignment), never as bytes: a page
// that takes "WizardData" copies it on the caller's thread before the call returns. Values are
// metric; int is 32-bit signed, float 32-bit.
#pragma once

#include <cstdint>
#include <string>

struct S_WIZARD_DATA {
    int32_t StartChoice = 0;          // 0 new, 1 load, 2 change the current configuration
    int32_t ConfigurationLoaded = 0;  // 1: the document holds a configuration
    std::u16string ConfigFile;        // full path of the configuration file
    std::u16string Agency;
    std::u16string Country;
    std::u16string State;
    std::u16string County;
    std::u16string District;
    std::u16string HydrologicUnit;
    std::u16string StationNumber;
    std::u16string StationName;
    std::u16string MeasurementNumber;  // decimal
    std::u16string MeasurementDate;    // month/day/year
    std::u16string Party;
    std::u16string BoatMotorUsed;
    std::u16string CreateUser;
    std::u16string MeterNumber;  // the instrument's serial number
    std::u16string LocationDescription;
    std::u16string StationStage;  // m, as text
    int32_t MaxNmbMeasurements = 2;
    int32_t NumberOfCells = 20;
    int32_t ShorePingsAvg = 40;
    int32_t CutTopBins = 0;
    int32_t CutBinsAboveSidelobe = 0;
    int32_t SectionSampleTime = 40;  // s
    int32_t PingPerSample = 1;
    int32_t MinPingPercent = 75;
    float InitialPoint = 0.0f;       // m
    float LeftEdgeDistance = 0.0f;   // m from the initial point
    float RightEdgeDistance = 0.0f;
    float LeftDistance = 0.0f;
    float RightDistance = 0.0f;
    int32_t MeasurementType = 0;  // 0 irregular positions, 1 predetermined number, 2 predetermined spacing
    int32_t FlowTypeRead = 0;
    int32_t FlowType = 0;  // extrapolation: 0 standard, 2, 3
    float SpacingDistance = 1.0f;
    float CellSize = 0.01f;
    float TransducerDepth = 0.05f;
    float MaxStreamDepth = 2.1f;
    float MaxStreamVelocity = 1.0f;
    int32_t LeftEdgeType = 0;  // 0 USGS/ISO, 1 Triangular, 2 Square, 3 Coefficient
    int32_t RightEdgeType = 0;
    float LeftEdgeCoeff = 0.0f;
    float RightEdgeCoeff = 0.0f;
    float StationRatedQ = 0.0f;     // m3/s at the station stage
    float MeasurementAngle = 0.0f;  // degrees to the flow
    int32_t SIUnits = 1;
    int32_t IPOnLeftBank = 1;
    int32_t NewConfiguration = 0;
    int32_t LowNoise = 1;
    std::u16string FirstNote;  // line breaks as CR LF
    float MagneticVariation = 0.0f;
    // Limits the Setup page puts in before each wizard run; no key holds them.
    int32_t MaxCells = 0;
    float MaxCellSize = 0.0f;
    float MaxProfileRange = 0.0f;
};
