#include "discharge/behaviours/section_method.h"

#include <algorithm>
#include <cmath>

namespace velmora::discharge {

namespace {
constexpr double kPi = 3.141592653589793;
}

double CSectionMethod::Accumulator::MeanSpeed() const {
    const double e = MeanEast(), n = MeanNorth();
    return std::sqrt(e * e + n * n);
}

// --- Derived quantities -----------------------------------------------------------------------

double CSectionMethod::MeanDepth() const { return ensembles_ ? depthSum_ / ensembles_ : 0.0; }

double CSectionMethod::FitBinCount() const {
    if (firstFit_ < 0 && lastFit_ < 0) return 1.0;
    return static_cast<double>(lastFit_ - firstFit_ + 1);
}

double CSectionMethod::TopLayerThickness() const {
    if (firstFit_ < 0) return 0.0;
    return profile_[static_cast<size_t>(firstFit_)].MeanDepth() - cellSize_ / 2.0;
}

double CSectionMethod::TopLayerHeight() const { return ensembles_ ? MeanDepth() - TopLayerThickness() : 0.0; }

double CSectionMethod::BottomLayerHeight() const {
    if (lastFit_ < 0) return 0.0;  // no fitted bin: no bottom layer to estimate
    return MeanDepth() - (profile_[static_cast<size_t>(lastFit_)].MeanDepth() + cellSize_ / 2.0);
}

double CSectionMethod::MeasuredMeanSpeed() const {
    if (!initialized_ || firstFit_ < 0 || lastFit_ < firstFit_) return 0.0;
    double east = 0.0, north = 0.0;
    for (int j = firstFit_; j <= lastFit_; ++j) {
        east += profile_[static_cast<size_t>(j)].MeanEast();
        north += profile_[static_cast<size_t>(j)].MeanNorth();
    }
    const double m = lastFit_ - firstFit_ + 1;
    return std::sqrt((east / m) * (east / m) + (north / m) * (north / m));
}

double CSectionMethod::PowerCoefficient() const {
    const double e = coefCount_ ? coefEast_ / coefCount_ : 0.0;
    const double n = coefCount_ ? coefNorth_ / coefCount_ : 0.0;
    return std::sqrt(e * e + n * n);
}

// --- Shared operations ------------------------------------------------------------------------

void CSectionMethod::initializeBase(double width, double exponent, int16_t cutTop, int16_t cutSideLobe) {
    width_ = width;
    exponent_ = exponent;
    cutTop_ = cutTop;
    cutSideLobe_ = cutSideLobe;
    maxBinSpeed_ = 0.0;
    initialized_ = true;
}

double CSectionMethod::measuredLayer(bool computed) const {
    if (!initialized_ || !computed || firstFit_ < 0) return 0.0;
    return width_ * cellSize_ * FitBinCount() * MeasuredMeanSpeed();
}

void CSectionMethod::countEnsemble(double cellSize, double depthUsed) {
    cellSize_ = cellSize;
    depthSum_ += depthUsed;
    ++ensembles_;
}

void CSectionMethod::AccumulateProfile(Samples samples, double riverDepth) {
    if (samples.empty()) return;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (profile_.size() <= i) profile_.resize(i + 1);
        const auto& s = samples[i];
        if (!s.m_bGood) continue;
        if (firstGood_ < 0) firstGood_ = static_cast<int32_t>(i);
        lastGood_ = static_cast<int32_t>(i);
        auto& acc = profile_[i];
        acc.east += s.m_dEast;
        acc.north += s.m_dNorth;
        acc.depth += s.m_dDepth;
        ++acc.count;
        maxBinSpeed_ = std::max(maxBinSpeed_, acc.MeanSpeed());
    }
    firstFit_ = lastFit_ = -1;
    const double meanDepth = MeanDepth();
    for (size_t j = 0; j < profile_.size(); ++j) {
        const auto& acc = profile_[j];
        if (acc.count >= 1 && meanDepth > acc.MeanDepth() + cellSize_ / 2.0) {
            lastFit_ = static_cast<int32_t>(j);
            if (firstFit_ < 0) firstFit_ = static_cast<int32_t>(j);
        }
    }
}

template <typename Bounds>
void CSectionMethod::fit(Samples samples, int from, int to, double exponent, double cellSize, Bounds bounds,
                         double& east, double& north, double& count) {
    const double p = exponent + 1.0;
    // Positions past the ensemble's own samples (the profile may be longer) are not read.
    from = std::max(from, 0);
    to = std::min(to, static_cast<int>(samples.size()));
    for (int i = from; i < to; ++i) {
        const auto& s = samples[static_cast<size_t>(i)];
        if (!s.m_bGood) continue;
        double upper, lower;
        bounds(s.m_dDepth, upper, lower);
        const double den = std::pow(upper, p) - std::pow(lower, p);
        if (den == 0.0 || !std::isfinite(den)) continue;  // a bin whose powers coincide fits nothing
        east += p * cellSize * s.m_dEast / den;
        north += p * cellSize * s.m_dNorth / den;
        count += 1.0;
    }
}

void CSectionMethod::FitPowerCoefficient(Samples samples, int first, int last, double depth) {
    if (first < 0) return;
    const double h = cellSize_;
    fit(samples, first, last + 1, exponent_, h,
        [&](double d, double& upper, double& lower) {
            upper = depth - d + h / 2.0;
            lower = depth - d - h / 2.0;
        },
        coefEast_, coefNorth_, coefCount_);
}

double CSectionMethod::directionOf(double east, double north) {
    // atan2 throughout: a flow due east (north 0) is 90 degrees, due west 270.
    if (east == 0.0 && north == 0.0) return 0.0;
    double direction = std::atan2(east, north) * 180.0 / kPi;
    if (direction < 0.0) direction += 360.0;
    return direction;
}

void CSectionMethod::AddEnsembleDirection(Samples samples) {
    double east = 0.0, north = 0.0;
    int m = 0;
    for (const auto& s : samples) {
        if (!s.m_bGood) continue;
        east += s.m_dEast;
        north += s.m_dNorth;
        ++m;
    }
    if (m == 0) return;
    directions_.push_back(directionOf(east / m, north / m));
}

double CSectionMethod::MeanFlowDirection() const {
    if (!initialized_ || firstFit_ < 0 || lastFit_ < 0) return 0.0;
    double east = 0.0, north = 0.0;
    for (int j = firstFit_; j <= lastFit_; ++j) {
        east += profile_[static_cast<size_t>(j)].MeanEast();
        north += profile_[static_cast<size_t>(j)].MeanNorth();
    }
    const double m = lastFit_ - firstFit_ + 1;
    return directionOf(east / m, north / m);
}

double CSectionMethod::FlowDirectionSpread() const {
    if (directions_.empty()) return 0.0;
    const double mean = MeanFlowDirection();
    double sum = 0.0;
    for (double x : directions_) {
        double d = std::trunc(std::fabs(x - mean));
        if (d > 180.0) d = 360.0 - d;
        sum += d * d;
    }
    return std::sqrt(sum / static_cast<double>(directions_.size()));
}

// --- Selector 0: power law ---------------------------------------------------------------------

bool CSectionMethodPower::Initialize(double width, double exponent, int16_t cutTop, int16_t cutSideLobe) {
    initializeBase(width, exponent, cutTop, cutSideLobe);
    computed_ = false;
    return initialized_;
}

bool CSectionMethodPower::AddEnsemble(double cellSize, double riverDepth, double depthUsed, Samples samples) {
    if (!initialized_) return false;
    countEnsemble(cellSize, depthUsed);
    AccumulateProfile(samples, riverDepth);
    FitPowerCoefficient(samples, firstGood_, lastGood_, depthUsed);
    AddEnsembleDirection(samples);
    computed_ = true;
    return true;
}

double CSectionMethodPower::TopDischarge() {
    if (!initialized_ || !computed_) return 0.0;
    const double p = exponent_ + 1.0;
    const double zT = TopLayerHeight();
    return width_ * PowerCoefficient() / p * (std::pow(MeanDepth(), p) - std::pow(zT, p));
}

double CSectionMethodPower::MeasuredDischarge() { return measuredLayer(computed_); }

double CSectionMethodPower::BottomDischarge() {
    if (!initialized_ || !computed_ || lastFit_ < 0) return 0.0;
    const double p = exponent_ + 1.0;
    return width_ * PowerCoefficient() / p * std::pow(BottomLayerHeight(), p);
}

double CSectionMethodPower::StationDischarge() { return sumOfLayers(); }

double CSectionMethodPower::MeanVelocity() {
    const double p = exponent_ + 1.0;
    return PowerCoefficient() / p * std::pow(MeanDepth(), exponent_);
}

// --- Selector 2: top and bottom power laws -----------------------------------------------------

bool CSectionMethodTopBottomPower::Initialize(double width, double exponent, int16_t cutTop, int16_t cutSideLobe) {
    initializeBase(width, exponent, cutTop, cutSideLobe);
    topEnd_ = bottomStart_ = 0;
    bottomCount_ = bottomEast_ = bottomNorth_ = 0.0;
    computed_ = false;
    return initialized_;
}

double CSectionMethodTopBottomPower::BottomCoefficient() const {
    const double e = bottomCount_ ? bottomEast_ / bottomCount_ : 0.0;
    const double n = bottomCount_ ? bottomNorth_ / bottomCount_ : 0.0;
    return std::sqrt(e * e + n * n);
}

bool CSectionMethodTopBottomPower::AddEnsemble(double cellSize, double riverDepth, double depthUsed, Samples samples) {
    if (!initialized_) return false;
    countEnsemble(cellSize, depthUsed);
    AccumulateProfile(samples, riverDepth);
    const int n = static_cast<int>(FitBinCount());
    const int k = static_cast<int>(FitBinCount() * 0.2);
    topEnd_ = k + 1;
    bottomStart_ = n - k;
    const int bottomEnd = lastGood_ + 1 < n ? lastGood_ + 1 : n;
    const int bottomFrom = bottomStart_ < bottomEnd ? bottomStart_ : bottomStart_ - 1;
    const double h = cellSize_;
    if (firstGood_ >= 0) {
        // Top fit: surface-referenced, over the first good positions up to the top end.
        fit(samples, firstGood_, topEnd_, exponent_, h,
            [&](double d, double& upper, double& lower) {
                upper = d - h / 2.0;
                lower = d + h / 2.0;
            },
            coefEast_, coefNorth_, coefCount_);
        // Bottom fit: bed-referenced, over the bottom positions.
        fit(samples, bottomFrom, bottomEnd, exponent_, h,
            [&](double d, double& upper, double& lower) {
                upper = depthUsed - d + h / 2.0;
                lower = depthUsed - d - h / 2.0;
            },
            bottomEast_, bottomNorth_, bottomCount_);
    }
    AddEnsembleDirection(samples);
    computed_ = true;
    return true;
}

double CSectionMethodTopBottomPower::TopDischarge() {
    if (!initialized_ || !computed_) return 0.0;
    const double p = exponent_ + 1.0;
    const double dT = TopLayerThickness();
    return width_ * PowerCoefficient() / p * std::pow(dT, p);
}

double CSectionMethodTopBottomPower::MeasuredDischarge() { return measuredLayer(computed_); }

double CSectionMethodTopBottomPower::BottomDischarge() {
    if (!initialized_ || !computed_ || lastFit_ < 0) return 0.0;
    const double p = exponent_ + 1.0;
    return width_ * BottomCoefficient() / p * std::pow(BottomLayerHeight(), p);
}

double CSectionMethodTopBottomPower::StationDischarge() { return sumOfLayers(); }

double CSectionMethodTopBottomPower::MeanVelocity() {
    const double area = width_ * MeanDepth();
    return area != 0.0 ? StationDischarge() / area : 0.0;
}

// --- Selector 3: three-point top ---------------------------------------------------------------

bool CSectionMethodThreePoint::Initialize(double width, double exponent, int16_t cutTop, int16_t cutSideLobe) {
    slopeEast_ = interceptEast_ = slopeNorth_ = interceptNorth_ = 0.0;
    return CSectionMethodTopBottomPower::Initialize(width, exponent, cutTop, cutSideLobe);
}

bool CSectionMethodThreePoint::AddEnsemble(double cellSize, double riverDepth, double depthUsed, Samples samples) {
    return initialized_ && CSectionMethodTopBottomPower::AddEnsemble(cellSize, riverDepth, depthUsed, samples);
}

double CSectionMethodThreePoint::TopDischarge() {
    if (!initialized_ || !computed_) return 0.0;
    double speed = 0.0;
    if (firstFit_ >= 0) {
        if (FitBinCount() >= 6.0) {
            const double h = cellSize_;
            const double meanDepth = MeanDepth();
            const auto& a0 = profile_[static_cast<size_t>(firstFit_)];
            const auto& a1 = profile_[static_cast<size_t>(firstFit_) + 1];
            const auto& a2 = profile_[static_cast<size_t>(firstFit_) + 2];
            const double d0 = a0.MeanDepth(), d1 = a1.MeanDepth(), d2 = a2.MeanDepth();
            const double z0 = meanDepth - d0, z1 = z0 - h, z2 = z0 - 2.0 * h;
            const double den = 3.0 * (d0 * d0 + d1 * d1 + d2 * d2) - (d0 + d1 + d2) * (d0 + d1 + d2);
            auto line = [&](double u0, double u1, double u2, double& slope, double& intercept) {
                if (den == 0.0) {  // three bins at one depth: no line can be drawn
                    slope = 0.0;
                    intercept = (u0 + u1 + u2) / 3.0;
                    return;
                }
                const double su = u0 + u1 + u2, sz = z0 + z1 + z2, szu = z0 * u0 + z1 * u1 + z2 * u2;
                slope = (3.0 * szu - su * sz) / den;
                intercept = (su * (z0 * z0 + z1 * z1 + z2 * z2) - szu * sz) / den;
            };
            line(a0.MeanEast(), a1.MeanEast(), a2.MeanEast(), slopeEast_, interceptEast_);
            line(a0.MeanNorth(), a1.MeanNorth(), a2.MeanNorth(), slopeNorth_, interceptNorth_);
            const double zM = (meanDepth + TopLayerHeight()) / 2.0;
            const double e = slopeEast_ * zM + interceptEast_, n = slopeNorth_ * zM + interceptNorth_;
            speed = std::sqrt(e * e + n * n);
        } else {
            speed = profile_[static_cast<size_t>(firstFit_)].MeanSpeed();
        }
    }
    return width_ * TopLayerThickness() * speed;
}

std::unique_ptr<CSectionMethod> CreateSectionMethod(int selector) {
    switch (selector) {
        case 0: return std::make_unique<CSectionMethodPower>();
        case 2: return std::make_unique<CSectionMethodTopBottomPower>();
        case 3: return std::make_unique<CSectionMethodThreePoint>();
        default: return nullptr;
    }
}

}  // namespace velmora::discharge
