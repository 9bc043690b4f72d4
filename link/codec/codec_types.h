// Records, ids and result codes of the ensemble codec. Records that reach files or cross components
// as bytes are packed little-endian with their documented sizes; records that carry pointers to
// arrays stay in-process and use their native layout (report sizeof, never a 32-bit literal).
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

// Data-type ids of the blocks of an ensemble.
enum eDATATYPEID : uint16_t {
    eFixedLeaderID = 0x0000,
    eVariableLeaderID = 0x0080,
    eVelocityID = 0x0100,
    eCorrelationID = 0x0200,
    eEchoIntensityID = 0x0300,
    eBottomTrackID = 0x0600,
    eStationInfoShortID = 0x2020,
    eStationInfoID = 0x2021,
    eAuxDataID = 0x4000,
};

// Kinds of record that GetData serves.
enum eADCPCODEC : uint32_t {
    eRawEnsemble = 0,
    eDeploymentInfo = 1,
    eConfigInfo = 2,
    eFixedLeader = 3,
    eEnsVelocities = 4,
    eInstrumentInfo = 5,
    eSignalStrengths = 6,
    eBottomTrack = 7,
    eCorrelations = 8,
    eVariableLeader = 9,
    eBeamVelocities = 10,
    eEnsVelV2DownLook = 44,
    eEnsVelV2UpLook = 45,
};

enum eENSEMBLESTATUS : uint32_t {
    eNormal = 0,
    eChecksumError = 1,
    eMissingEnsemble = 2,
    eEnsNumTooSmall = 3,
};

// Success codes the codec and the raw-file reader hand to their callers.
inline constexpr int32_t CODEC_S_CHECKSUM_ERROR = 0x00040064;
inline constexpr int32_t CODEC_S_MISSING_ENSEMBLE = 0x00040065;
inline constexpr int32_t CODEC_S_ENSNUM_TOO_SMALL = 0x00040066;
inline constexpr int32_t ADCPFILE_S_NO_ENSEMBLE = 0x00040067;

inline constexpr uint8_t ENSEMBLE_STATUS_ID = 170;
inline constexpr uint8_t ENSEMBLE_SYNC = 0x7F;

// Frame layout: 7F 7F, u16 L, spare, N, N u16 offsets, blocks, u16 stamp at L-2, u16 checksum at L.
inline constexpr size_t kFrameHeaderSize = 6;
inline constexpr uint32_t kFrameLimit = 0x4000;        // a frame of L + 2 bytes must stay below this
inline constexpr uint32_t kMinFrameLength = 8;         // L: header and stamp, no data type
inline constexpr uint32_t kMaxFrameLength = kFrameLimit - 3;  // 16381

#pragma pack(push, 1)

// The instrument clock of an ensemble: two-digit year, month, day, hour, minute, second, hundredths.
struct SEnsembleTime {
    uint8_t Year;
    uint8_t Month;
    uint8_t Day;
    uint8_t Hour;
    uint8_t Minute;
    uint8_t Second;
    uint8_t Sec100;
};
static_assert(sizeof(SEnsembleTime) == 7);

// Emitted by the framer in place of an ensemble; ulRawDataSize raw bytes follow it.
struct sENSEMBLESTATUS {
    uint8_t ucID;
    uint8_t ucReserved[3];
    uint32_t eStatus;
    uint32_t ulEnsembleNumber;
    uint32_t ulRawDataSize;
};
static_assert(sizeof(sENSEMBLESTATUS) == 16);
static_assert(offsetof(sENSEMBLESTATUS, eStatus) == 4 && offsetof(sENSEMBLESTATUS, ulRawDataSize) == 12);

struct sDEPLOYMENTINFO {
    uint32_t m_ulNumCells;
    uint32_t m_ulCellLength;       // cm
    uint32_t m_ulBlank;            // cm
    uint8_t m_ucReserved1[8];
    uint16_t m_usSalinity;
    int16_t m_sHeadingBias;        // 0.01 degree
    uint16_t m_usTransducerDepth;  // cm
    char16_t m_szCoordSystem[25];
    uint16_t m_usDistCell1;        // cm
    uint32_t m_ulLastCellDist;     // cm
    uint8_t m_ucReserved2[14];
    uint32_t m_ulXmitPulseLength;  // cm
    uint32_t m_ulXmitLag;          // cm
    uint16_t m_usHeading;          // 0.01 degree
    uint8_t m_ucProfilingMode;
    uint16_t m_usPingsPerEnsemble;
};
static_assert(sizeof(sDEPLOYMENTINFO) == 109);
static_assert(offsetof(sDEPLOYMENTINFO, m_usSalinity) == 20 && offsetof(sDEPLOYMENTINFO, m_szCoordSystem) == 26);
static_assert(offsetof(sDEPLOYMENTINFO, m_usDistCell1) == 76 && offsetof(sDEPLOYMENTINFO, m_ulXmitPulseLength) == 96);
static_assert(offsetof(sDEPLOYMENTINFO, m_usHeading) == 104 && offsetof(sDEPLOYMENTINFO, m_usPingsPerEnsemble) == 107);

struct sCONFIGINFO {
    uint16_t m_usFrequency;  // kHz
    uint16_t m_usBeamAngle;  // degrees
    uint8_t m_ucNumBeams;
    uint8_t m_ucUpLooking;
    uint8_t m_ucDepthSensor;
    uint8_t m_ucSensorBit4;
    char16_t m_szSerialNumber[25];
    char16_t m_szFirmware[25];
};
static_assert(sizeof(sCONFIGINFO) == 108);
static_assert(offsetof(sCONFIGINFO, m_szSerialNumber) == 8 && offsetof(sCONFIGINFO, m_szFirmware) == 58);

struct sINSTRUMENTINFO {
    uint32_t m_ulEnsembleNumber;
    SEnsembleTime m_sTime;
    double m_dTemperature;      // degrees C
    double m_dHeading;          // degrees
    double m_dTransducerDepth;  // m
    double m_dPitch;            // degrees
    double m_dRoll;             // degrees
    double m_dSalinity;
    double m_dAuxValue;
    uint8_t m_ucSensorSource;
    uint8_t m_ucSensorsAvailable;
    uint32_t m_ulFlags;  // bit 0: auxiliary block present
};
static_assert(sizeof(sINSTRUMENTINFO) == 73);
static_assert(offsetof(sINSTRUMENTINFO, m_dTemperature) == 11 && offsetof(sINSTRUMENTINFO, m_dAuxValue) == 59);
static_assert(offsetof(sINSTRUMENTINFO, m_ucSensorSource) == 67 && offsetof(sINSTRUMENTINFO, m_ulFlags) == 69);

struct sBOTTOMTRACK {
    double m_dMeanRange;        // m
    double m_dBoatVelocity1;    // m/s
    double m_dBoatVelocity2;    // m/s
    double m_dBeamVelocity[4];  // m/s
    uint8_t m_ucCorrelation[4];
    uint8_t m_ucSignalStrength[4];
    uint8_t m_ucEvalAmplitude[4];
    uint8_t m_ucMode;
    uint16_t m_usPings;
    double m_dBeamRange[4];  // m
};
static_assert(sizeof(sBOTTOMTRACK) == 103);
static_assert(offsetof(sBOTTOMTRACK, m_ucCorrelation) == 56 && offsetof(sBOTTOMTRACK, m_ucMode) == 68);
static_assert(offsetof(sBOTTOMTRACK, m_usPings) == 69 && offsetof(sBOTTOMTRACK, m_dBeamRange) == 71);

// Station blocks that the section-by-section measurement keeps inside the ensembles.
struct sSTATIONINFOSHORT {
    uint16_t m_usID;
    int32_t m_lEdgeFlag;
    int32_t m_lEdgeShape;
    double m_dStationDistance;
    double m_dSectionWidth;
    double m_dEdgeCoefficient;
};
static_assert(sizeof(sSTATIONINFOSHORT) == 34);

struct sSTATIONINFO {
    uint16_t m_usID;
    int32_t m_lEdgeFlag;
    int32_t m_lEdgeShape;
    double m_dStationDistance;
    double m_dSectionWidth;
    double m_dEdgeCoefficient;
    double m_dTransducerDepth;
    double m_dSectionFlowAngle;
    double m_dMeanBottomDepth;
    double m_dSpare1;
    double m_dSpare2;
};
static_assert(sizeof(sSTATIONINFO) == 74);
static_assert(offsetof(sSTATIONINFO, m_dSectionFlowAngle) == 42 && offsetof(sSTATIONINFO, m_dSpare2) == 66);

#pragma pack(pop)

// --- Records with pointers: native layout -------------------------------------------------------

struct sENSVELOCITIES {
    uint32_t m_ulEnsembleNumber;
    SEnsembleTime m_sTime;
    uint16_t m_usCellLength;    // cm
    uint16_t m_usNumCells;
    uint16_t m_usFirstCellTop;  // cm
    uint16_t m_usLastCellDist;  // cm
    double m_dTime;             // seconds since 1970-01-01 of the instrument clock
    double* m_pdMagnitude;      // m/s, one per cell
    double* m_pdVelocity1;
    double* m_pdVelocity2;
    double* m_pdVelocity3;
    double* m_pdVelocity4;
};

struct sBEAMDATA {
    uint32_t m_ulEnsembleNumber;
    SEnsembleTime m_sTime;
    uint16_t m_usNumCells;
    uint16_t m_usCellLength;    // cm
    uint16_t m_usFirstCellTop;  // cm
    int16_t* m_psBeam1;         // one per cell, 0..255, or -32768 without the block
    int16_t* m_psBeam2;
    int16_t* m_psBeam3;
    int16_t* m_psBeam4;
};

struct SCountedValues {
    uint32_t m_ulCount;
    double* m_pdValues;
};

struct sENSVELV2 {
    uint32_t m_ulEnsembleNumber;
    SEnsembleTime m_sTime;
    uint16_t m_usCellLength;     // cm
    uint16_t m_usNumCells;
    uint16_t m_usFirstCellTop;   // cm
    uint16_t m_usLastCellBottom; // cm
    double m_dTime;
    double m_dTransducerDepth;   // m
    SCountedValues m_Magnitude;
    SCountedValues m_Velocity1;
    SCountedValues m_Velocity2;
    SCountedValues m_Velocity3;
    SCountedValues m_Velocity4;
    SCountedValues m_Range;      // cm
    SCountedValues m_Direction;  // degrees
    SCountedValues m_CellDepth;  // cm
};

}  // namespace velmora
