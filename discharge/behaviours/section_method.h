// Section methods: one object per station of a section-by-section measurement turns the
// station's ensembles into its discharge. The base keeps the station's velocity profile (one
// accumulator per bin position) and the shared fits; the three methods differ in how they
// estimate the unmeasured top and bottom layers.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace velmora::discharge {

// One cell of an ensemble (east, north, depth of its centre, good flag; count 0), or a profile
// accumulator (sums of the good samples at one bin position and their count).
struct S_BIN_SAMPLE {
    double m_dEast;
    double m_dNorth;
    double m_dDepth;
    uint8_t m_bGood;
    int32_t m_lCount;
};
static_assert(sizeof(S_BIN_SAMPLE) == 32);

using Samples = std::span<const S_BIN_SAMPLE>;

class CSectionMethod {
public:
    virtual ~CSectionMethod() = default;

    virtual bool Initialize(double width, double exponent, int16_t cutTop, int16_t cutSideLobe) { return false; }
    virtual bool AddEnsemble(double cellSize, double riverDepth, double depthUsed, Samples samples) { return false; }
    virtual bool IsInitialized() const { return initialized_; }
    virtual double TopDischarge() { return 0.0; }
    virtual double MeasuredDischarge() { return 0.0; }
    virtual double BottomDischarge() { return 0.0; }
    virtual double StationDischarge() { return 0.0; }
    virtual double MeanVelocity() { return 0.0; }
    virtual double MaxBinSpeed() { return 0.0; }
    virtual void AccumulateProfile(Samples samples, double riverDepth);
    virtual void FitPowerCoefficient(Samples samples, int first, int last, double depth);
    virtual void AddEnsembleDirection(Samples samples);

    void ResetEnsembleRange() { firstGood_ = lastGood_ = -1; }
    double MeanFlowDirection() const;
    double FlowDirectionSpread() const;

    // Width changes while the section widths are recalculated.
    double Width() const { return width_; }
    void SetWidth(double width) { width_ = width; }
    double SavedWidth() const { return savedWidth_; }
    void SetSavedWidth(double width) { savedWidth_ = width; }

    // Derived quantities, public for the behaviour's result record and for tests.
    double MeanDepth() const;
    double FitBinCount() const;
    double TopLayerThickness() const;
    double TopLayerHeight() const;
    double BottomLayerHeight() const;
    double MeasuredMeanSpeed() const;
    double PowerCoefficient() const;
    int FirstFit() const { return firstFit_; }
    int LastFit() const { return lastFit_; }

protected:
    struct Accumulator {
        double east = 0.0, north = 0.0, depth = 0.0;
        int32_t count = 0;
        double MeanEast() const { return count ? east / count : 0.0; }
        double MeanNorth() const { return count ? north / count : 0.0; }
        double MeanDepth() const { return count ? depth / count : 0.0; }
        double MeanSpeed() const;
    };
    // The common start of every method's AddEnsemble.
    void countEnsemble(double cellSize, double depthUsed);
    // What every method computes alike once it has ensembles: the measured layer (width x cell
    // size x fitted bins x measured mean speed; 0 without a fitted bin) and the station's sum of
    // its three layers, through the method's own slots.
    double measuredLayer(bool computed) const;
    double sumOfLayers() { return TopDischarge() + MeasuredDischarge() + BottomDischarge(); }
    void initializeBase(double width, double exponent, int16_t cutTop, int16_t cutSideLobe);
    // Adds p h v / den of every good sample in [from, to) whose bin powers differ.
    template <typename Bounds>
    static void fit(Samples samples, int from, int to, double exponent, double cellSize, Bounds bounds, double& east,
                    double& north, double& count);
    static double directionOf(double east, double north);

    std::vector<Accumulator> profile_;
    double exponent_ = 0.0;
    int16_t cutTop_ = 0;
    int16_t cutSideLobe_ = 0;
    double cellSize_ = 0.0;
    double width_ = 0.0;
    double savedWidth_ = 0.0;
    bool initialized_ = false;
    double depthSum_ = 0.0;
    double maxBinSpeed_ = 0.0;
    int32_t ensembles_ = 0;
    int32_t firstGood_ = -1, lastGood_ = -1;
    int32_t firstFit_ = -1, lastFit_ = -1;
    double coefNorth_ = 0.0, coefEast_ = 0.0, coefCount_ = 0.0;
    std::vector<double> directions_;
};

// Selector 0: one bed-referenced power law for the whole vertical.
class CSectionMethodPower : public CSectionMethod {
public:
    bool Initialize(double width, double exponent, int16_t cutTop, int16_t cutSideLobe) override;
    bool AddEnsemble(double cellSize, double riverDepth, double depthUsed, Samples samples) override;
    double TopDischarge() override;
    double MeasuredDischarge() override;
    double BottomDischarge() override;
    double StationDischarge() override;
    double MeanVelocity() override;
    double MaxBinSpeed() override { return maxBinSpeed_; }

protected:
    bool computed_ = false;
};

// Selector 2: a surface-referenced power law for the top fifth, a bed-referenced one for the bottom.
class CSectionMethodTopBottomPower : public CSectionMethod {
public:
    bool Initialize(double width, double exponent, int16_t cutTop, int16_t cutSideLobe) override;
    bool AddEnsemble(double cellSize, double riverDepth, double depthUsed, Samples samples) override;
    double TopDischarge() override;
    double MeasuredDischarge() override;
    double BottomDischarge() override;
    double StationDischarge() override;
    double MeanVelocity() override;
    double MaxBinSpeed() override { return maxBinSpeed_; }

    int TopEnd() const { return topEnd_; }
    int BottomStart() const { return bottomStart_; }
    double BottomCoefficient() const;
    double BottomFitCount() const { return bottomCount_; }

protected:
    bool computed_ = false;
    int32_t topEnd_ = 0, bottomStart_ = 0;
    double bottomCount_ = 0.0, bottomEast_ = 0.0, bottomNorth_ = 0.0;
};

// Selector 3: the top layer from a straight line through the top three fitted bins.
class CSectionMethodThreePoint : public CSectionMethodTopBottomPower {
public:
    bool Initialize(double width, double exponent, int16_t cutTop, int16_t cutSideLobe) override;
    bool AddEnsemble(double cellSize, double riverDepth, double depthUsed, Samples samples) override;
    double TopDischarge() override;

    double slopeEast_ = 0.0, interceptEast_ = 0.0, slopeNorth_ = 0.0, interceptNorth_ = 0.0;
};

// The method of a "Top_Discharge_Estimate" selector (0, 2, 3); null for any other value.
std::unique_ptr<CSectionMethod> CreateSectionMethod(int selector);

}  // namespace velmora::discharge
