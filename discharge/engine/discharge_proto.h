// The moving-boat discharge engine's interface and its processing-parameter record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/clock/clock.h"
#include "platform/com/unknown.h"

#pragma pack(push, 1)
// 68 bytes, little-endian, packed: the doubles sit at offsets that are not multiples of 8. The
// record travels as raw bytes in the discharge behaviour's "Configure" buffer.
struct DischargeProcessingParamsType {
    int32_t m_bBegLeft;                // nonzero: the transect begins at the left bank
    int16_t m_sSkipTopBins;            // first bin that may be used
    int16_t m_sSkipBinsAboveSidelobe;  // bins dropped above the side-lobe cut-off
    int16_t m_sShorePingsAvg;          // ensembles averaged for an edge estimate
    double m_dBegDistance;             // m, first ensemble to the begin bank
    double m_dEndDistance;             // m, last ensemble to the end bank
    double m_dBegSlopeCoeff;           // begin edge coefficient for shape 2
    double m_dEndSlopeCoeff;           // end edge coefficient for shape 2
    int16_t m_sBegShape;               // 0 sloping, 1 vertical, 2 by coefficient
    int16_t m_sEndShape;
    int16_t m_sCrossAreaType;          // 0 normal to mean flow, 1 normal to m_dProjAngle, 2 start-to-end line
    double m_dProjAngle;               // degrees, bearing
    double m_dPowerCurveCoeff;         // exponent b of the power-law profile
    int16_t m_sTopQMethod;             // 0 power, 1 constant, 2 three-point
    int16_t m_sBotQMethod;             // 0 power, 1 constant, 2 near-bed power fit
};
#pragma pack(pop)
static_assert(sizeof(DischargeProcessingParamsType) == 68);
static_assert(offsetof(DischargeProcessingParamsType, m_dBegDistance) == 10);
static_assert(offsetof(DischargeProcessingParamsType, m_sBegShape) == 42);
static_assert(offsetof(DischargeProcessingParamsType, m_dProjAngle) == 48);
static_assert(offsetof(DischargeProcessingParamsType, m_sBotQMethod) == 66);

struct IDischargeProto : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("57AE296E-2618-49CE-BF89-7B93D69379CB");

    virtual HRESULT Reset() = 0;
    virtual HRESULT SetDischargeProcessingParams(DischargeProcessingParamsType pParams) = 0;
    virtual HRESULT GetDischargeProcessingParams(DischargeProcessingParamsType* pParams) = 0;
    virtual HRESULT ProcessEnsemble(SYSTEMTIME stEnsTime, uint32_t lEnsembleNumber, int16_t sNBins, double dRiverDepth,
                                    double dEastShipVelocity, double dNorthShipVelocity, double dSideLobe,
                                    double dBinLength, double* dBinDepths, double* dEastWaterVelocity,
                                    double* dNorthWaterVelocity) = 0;
    virtual HRESULT GetTopQ(double* pVal) = 0;
    virtual HRESULT GetBotQ(double* pVal) = 0;
    virtual HRESULT GetBegQ(double* pVal) = 0;
    virtual HRESULT GetEndQ(double* pVal) = 0;
    virtual HRESULT GetMeanWaterSpeed(double* pVal) = 0;
    virtual HRESULT GetMeanRiverVel(double* pVal) = 0;
    virtual HRESULT GetTotalDischarge(double* pVal) = 0;
    virtual HRESULT GetDistanceTraveled(double* pVal) = 0;
    virtual HRESULT GetTotalArea(double* pVal) = 0;
    virtual HRESULT GetGoodBins(int16_t* pVal) = 0;
    // The per-bin discharge of the last ensemble's valid range (first to last valid bin, gaps
    // filled), task-allocated; S_FALSE with a count of 0 and a null pointer when there is none.
    virtual HRESULT GetQ(int16_t* sCount, double** ppdQ) = 0;
    virtual HRESULT GetTotalTopQ(double* pVal) = 0;
    virtual HRESULT GetTotalMidQ(double* pVal) = 0;
    virtual HRESULT GetTotalBotQ(double* pVal) = 0;
    virtual HRESULT GetBegLeft(int32_t* pVal) = 0;
    virtual HRESULT GetBegTime(SYSTEMTIME* pVal) = 0;
    virtual HRESULT GetEndTime(SYSTEMTIME* pVal) = 0;
    virtual HRESULT GetBegEnsemble(uint32_t* pVal) = 0;
    virtual HRESULT GetEndEnsemble(uint32_t* pVal) = 0;
    virtual HRESULT GetBadEnsembles(uint32_t* pVal) = 0;
    virtual HRESULT GetLostEnsembles(uint32_t* pVal) = 0;
    virtual HRESULT GetTotalBins(int16_t* pVal) = 0;      // low 16 bits of the counter
    virtual HRESULT GetTotalGoodBins(int16_t* pVal) = 0;  // low 16 bits of the counter
    virtual HRESULT GetTotalTimeTraveled(double* pVal) = 0;
    virtual HRESULT GetTotalWidth(double* pVal) = 0;
    virtual HRESULT GetFirstValidBin(int16_t* pVal) = 0;
    virtual HRESULT GetLastValidBin(int16_t* pVal) = 0;
    virtual HRESULT SetEndDistance(double dEndDistance) = 0;
    // The full 32-bit bin counters, for a percent-good figure that stays right past 32767 bins.
    virtual HRESULT GetTotalBinCounts(uint32_t* pTotalBins, uint32_t* pTotalGoodBins) = 0;
    // Ensembles since Reset whose time step went back or jumped far beyond the ping interval: each
    // counted as bad, with no time, distance or discharge taken from its step.
    virtual HRESULT GetTimeBreaks(uint32_t* pVal) = 0;

protected:
    ~IDischargeProto() = default;
};

inline constexpr CLSID CLSID_DischargeProto = velmora::com::Guid("B80E84D6-42DC-4A91-A8BB-D895CE620DB4");
inline constexpr GUID LIBID_FlowEstimator = velmora::com::Guid("D2B37B98-FCBB-4F55-A96A-983191E08893");
