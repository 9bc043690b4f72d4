// The moving-boat discharge engine: one call per ensemble turns the transect's ensembles into
// running discharge figures (measured, top, bottom and edge discharge, track, area, width).
// Plain C++; the component CDischargeProto serves it through IDischargeProto.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <span>

#include "discharge/engine/discharge_proto.h"

namespace velmora::discharge {

// Compass bearing in degrees of the vector (x east, y north): (0, 360], 0 when y is 0.
double ComputeBearing(double x, double y);

class DischargeEngine {
public:
    static constexpr int kMaxBins = 256;
    static constexpr double kNoDischarge = 2147483647.0;

    DischargeEngine();

    void Reset();
    // Stores every field; a selector outside 0..2 keeps its previous value, a negative bin count
    // is taken as 0 and a shore window below 1 as 1. Any of these makes the result E_INVALIDARG.
    HRESULT SetParams(const DischargeProcessingParamsType& params);
    DischargeProcessingParamsType Params() const;
    void SetEndDistance(double distance) { endDistance_ = distance; }

    struct Ensemble {
        SYSTEMTIME time{};
        uint32_t number = 0;
        int16_t bins = 0;
        double riverDepth = 0.0;
        double eastShip = 0.0;
        double northShip = 0.0;
        double sideLobe = 0.0;
        double binLength = 0.0;
        const double* binDepths = nullptr;
        const double* eastWater = nullptr;
        const double* northWater = nullptr;
    };
    // S_OK, also for an ensemble counted as bad; E_POINTER (nothing changes) for a null array;
    // E_INVALIDARG for a bin count outside 0..256 (the ensemble is counted as bad).
    //
    // The time step from the previous ensemble must be one a pinging instrument makes. A step that
    // goes back (it wraps to nearly a day: the instrument's clock was reset, or a recording plays
    // again from its start) or jumps far beyond the ping interval is a time break: the ensemble is
    // counted as bad, adds no time, distance or discharge, and the next step is taken from it. See
    // kLongestStep, kBreakFactor and kShortestBreak.
    HRESULT Process(const Ensemble& ensemble);

    // The longest step between two ensembles that is ever taken (seconds). A clock that went back by
    // less than 23 hours gives a step longer than this.
    static constexpr double kLongestStep = 3600.0;
    // Once the transect has shown its ping interval (the shortest step per ensemble number so far),
    // a step is a break when it is longer than kBreakFactor intervals, or kShortestBreak seconds when
    // that is longer, for each ensemble number it moves on (a link that lost ensembles moves on
    // several numbers at once).
    static constexpr double kBreakFactor = 10.0;
    static constexpr double kShortestBreak = 30.0;

    // Getters; discharges carry the stored sign factor.
    double TopQ() const { return lastTop_ * sign_; }
    double BotQ() const { return lastBottom_ * sign_; }
    double BegQ() const { return begEdgeQ_ * sign_; }
    double EndQ() const { return endEdgeQ_ * sign_; }
    double MeanWaterSpeed() const { return meanWaterSpeed_; }
    double MeanRiverVel() const;
    double TotalDischarge() const;
    double DistanceTraveled() const { return distance_; }
    double TotalArea() const { return totalArea_; }
    int16_t GoodBins() const { return static_cast<int16_t>(goodBins_); }
    // The valid range of the last ensemble (first to last valid bin) with the present sign of
    // m_bBegLeft applied; empty when the ensemble had no valid bin.
    std::span<const double> ValidRange() const;
    double PresentSign() const { return begLeft_ ? -1.0 : 1.0; }
    double TotalTopQ() const { return totalTop_ * sign_; }
    double TotalMidQ() const { return totalMid_ * sign_; }
    double TotalBotQ() const { return totalBottom_ * sign_; }
    int32_t BegLeft() const { return begLeft_ ? 1 : 0; }
    SYSTEMTIME BegTime() const { return firstTime_; }
    SYSTEMTIME EndTime() const { return latestTime_; }
    uint32_t BegEnsemble() const { return begEnsemble_; }
    uint32_t EndEnsemble() const { return endEnsemble_; }
    uint32_t BadEnsembles() const { return badEnsembles_; }
    uint32_t LostEnsembles() const { return lostEnsembles_; }
    uint32_t TotalBins() const { return totalBins_; }
    uint32_t TotalGoodBins() const { return totalGoodBins_; }
    double TotalTime() const { return totalTime_; }
    // Time breaks since Reset (ensembles whose time step was refused).
    uint32_t TimeBreaks() const { return timeBreaks_; }
    double TotalWidth() const { return totalWidth_; }
    int16_t FirstValidBin() const { return static_cast<int16_t>(firstValid_); }
    int16_t LastValidBin() const { return static_cast<int16_t>(lastValid_); }
    double BinDischarge(int bin) const { return q_[static_cast<size_t>(bin)]; }

private:
    struct Sample {
        double x, y, z;
    };
    struct ShoreWindow {
        std::deque<Sample> samples;
        Sample means{0.0, 0.0, 0.0};
        void Clear() {
            samples.clear();
            means = {0.0, 0.0, 0.0};
        }
        void Update(const Sample& s, int length);
    };

    // z^(b+1) of the heights of the bins' bounds, each bound raised once (see the source).
    class BoundPowers;
    // The power-law fits of an ensemble's profile, and the powers of the valid range's outer bounds.
    struct ProfileFit {
        double fit = 0.0;         // the whole profile's fit, over the time step
        double nearBedFit = 0.0;  // the fit of the bins near the bed
        // the first valid bin's top and the last one's bottom, with their powers
        double topBound = std::numeric_limits<double>::quiet_NaN(), topPower = 0.0;
        double bottomBound = std::numeric_limits<double>::quiet_NaN(), bottomPower = 0.0;
    };
    struct Arrival {
        bool first = false;      // the transect's first ensemble
        bool timeBreak = false;  // its time step was refused
    };

    // The steps of Process, in their order.
    Arrival countEnsemble(const Ensemble& in);
    void clearEnsembleState();
    // The last bin the ensemble's discharge may use; nothing when the ensemble is not admitted.
    std::optional<int> admittedEnd(const Ensemble& in) const;
    // Marks the bins with both water components from the first bin used to `end`; false when none.
    bool markValidBins(const Ensemble& in, int end);
    // Adds the valid bins' water to the transect's sums; the ensemble's mean water (x east, y north)
    // and depth (z).
    Sample addWaterSums(const Ensemble& in, int end);
    // Shore windows, boat track, edge signs and depth-weighted track; the time step taken.
    double trackBoat(const Ensemble& in, bool first, const Sample& means);
    void computeEdgesAndArea();
    // The cross products of the valid bins and the power-law fits over them; a bin that reaches
    // above the surface or below the bed is no longer valid.
    ProfileFit fitProfile(const Ensemble& in, double step, BoundPowers& power);
    // The valid bins' discharge and the gaps between them filled.
    double measuredDischarge(const Ensemble& in, double step, const ProfileFit& fit, BoundPowers& power);
    double topDischarge(const Ensemble& in, const ProfileFit& fit, double b1p) const;
    double bottomDischarge(const Ensemble& in, const ProfileFit& fit, double b1p) const;
    // Whether `step` seconds from the ensemble numbered `previous` to the one numbered `number` is a
    // time step to take; a step taken teaches the ping interval.
    bool takeStep(double step, uint32_t previous, uint32_t number);
    double edge(const ShoreWindow& window, double distance, int shape, double slope, double sign, double* area) const;

    // Parameters.
    bool begLeft_ = true;
    int32_t skipTopBins_ = 0;
    int32_t skipAboveSidelobe_ = 0;
    int32_t shorePings_ = 10;
    double begDistance_ = 0.0;
    double endDistance_ = 0.0;
    double begSlope_ = 0.5;
    double endSlope_ = 0.5;
    int32_t begShape_ = 0;
    int32_t endShape_ = 0;
    int32_t crossAreaType_ = 2;
    double projAngle_ = 0.0;
    double powerCoeff_ = 1.0 / 6.0;
    int32_t topMethod_ = 1;
    int32_t botMethod_ = 0;

    // Last ensemble.
    int firstValid_ = -1;
    int lastValid_ = -1;
    int goodBins_ = 0;
    std::array<double, kMaxBins> q_{};
    std::array<double, kMaxBins> x_{};
    std::array<uint8_t, kMaxBins> valid_{};
    mutable std::array<double, kMaxBins> signedRange_{};
    double lastTop_ = 0.0, lastMid_ = 0.0, lastBottom_ = 0.0;
    double meanWaterSpeed_ = -32768.0;

    // Transect.
    uint32_t begEnsemble_ = 0, endEnsemble_ = 0, ensemblesGiven_ = 0, badEnsembles_ = 0, lostEnsembles_ = 0;
    uint32_t totalBins_ = 0, totalGoodBins_ = 0;
    SYSTEMTIME firstTime_{}, latestTime_{}, lastGoodTime_{};
    double totalTime_ = 0.0;
    uint32_t timeBreaks_ = 0;
    double pingInterval_ = 0.0;  // shortest step per ensemble number so far; 0 until a step was taken
    double totalTop_ = 0.0, totalMid_ = 0.0, totalBottom_ = 0.0, begEdgeQ_ = 0.0, endEdgeQ_ = 0.0;
    double sumEast_ = 0.0, sumNorth_ = 0.0;
    uint32_t sumCount_ = 0;
    double madeGoodEast_ = 0.0, madeGoodNorth_ = 0.0, distance_ = 0.0;
    double depthEast_ = 0.0, depthNorth_ = 0.0;
    double measuredArea_ = 0.0, begArea_ = 0.0, endArea_ = 0.0, totalArea_ = 0.0, totalWidth_ = 0.0;
    ShoreWindow begWindow_, endWindow_;
    double begSign_ = 1.0, endSign_ = 1.0;
    double sign_ = 1.0;
};

}  // namespace velmora::discharge
