#include "discharge/engine/discharge_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "discharge/common/discharge_common.h"

namespace velmora::discharge {

namespace {
const double kPi = 4.0 * std::atan(1.0);
constexpr double kBad = -32768.0;
}  // namespace

double ComputeBearing(double x, double y) {
    if (y == 0.0) return 0.0;
    const double r = std::atan(std::fabs(x / y)) * 180.0 / kPi;
    if (x >= 0.0 && y < 0.0) return 180.0 - r;
    if (x > 0.0) return r;
    if (y > 0.0) return 360.0 - r;
    return 180.0 + r;
}

void DischargeEngine::ShoreWindow::Update(const Sample& s, int length) {
    while (!samples.empty() && static_cast<int>(samples.size()) >= length) samples.pop_front();
    samples.push_back(s);
    if (static_cast<int>(samples.size()) == length) {
        Sample sum{0.0, 0.0, 0.0};
        for (const auto& v : samples) {
            sum.x += v.x;
            sum.y += v.y;
            sum.z += v.z;
        }
        const double n = static_cast<double>(samples.size());
        means = {sum.x / n, sum.y / n, sum.z / n};
    } else {
        means = {0.0, 0.0, 0.0};
    }
}

DischargeEngine::DischargeEngine() { Reset(); }

void DischargeEngine::Reset() {
    sign_ = 1.0;
    totalTop_ = totalMid_ = totalBottom_ = begEdgeQ_ = endEdgeQ_ = 0.0;
    lastTop_ = lastMid_ = lastBottom_ = 0.0;
    begEnsemble_ = endEnsemble_ = ensemblesGiven_ = badEnsembles_ = lostEnsembles_ = 0;
    totalBins_ = totalGoodBins_ = 0;
    firstTime_ = latestTime_ = lastGoodTime_ = SYSTEMTIME{};
    firstValid_ = lastValid_ = -1;
    goodBins_ = 0;
    q_.fill(kNoDischarge);
    x_.fill(0.0);
    valid_.fill(0);
    meanWaterSpeed_ = kBad;
    sumEast_ = sumNorth_ = 0.0;
    sumCount_ = 0;
    madeGoodEast_ = madeGoodNorth_ = distance_ = totalTime_ = 0.0;
    timeBreaks_ = 0;
    pingInterval_ = 0.0;
    depthEast_ = depthNorth_ = 0.0;
    measuredArea_ = begArea_ = endArea_ = totalArea_ = 0.0;
    begWindow_.Clear();
    endWindow_.Clear();
    begSign_ = endSign_ = 1.0;
    // The total width keeps its last value until the next good ensemble.
}

HRESULT DischargeEngine::SetParams(const DischargeProcessingParamsType& p) {
    HRESULT hr = S_OK;
    begLeft_ = p.m_bBegLeft != 0;
    // Counts that would select bins outside the ensemble or pop from an empty shore window are
    // taken at their nearest sound value, and reported.
    skipTopBins_ = p.m_sSkipTopBins;
    skipAboveSidelobe_ = p.m_sSkipBinsAboveSidelobe;
    shorePings_ = p.m_sShorePingsAvg;
    if (skipTopBins_ < 0) skipTopBins_ = 0, hr = E_INVALIDARG;
    if (skipAboveSidelobe_ < 0) skipAboveSidelobe_ = 0, hr = E_INVALIDARG;
    if (shorePings_ < 1) shorePings_ = 1, hr = E_INVALIDARG;
    begDistance_ = p.m_dBegDistance;
    endDistance_ = p.m_dEndDistance;
    begSlope_ = p.m_dBegSlopeCoeff;
    endSlope_ = p.m_dEndSlopeCoeff;
    projAngle_ = p.m_dProjAngle;
    powerCoeff_ = p.m_dPowerCurveCoeff;
    auto selector = [&hr](int16_t value, int32_t& target) {
        if (value >= 0 && value <= 2) target = value;
        else hr = E_INVALIDARG;
    };
    selector(p.m_sBegShape, begShape_);
    selector(p.m_sEndShape, endShape_);
    selector(p.m_sCrossAreaType, crossAreaType_);
    selector(p.m_sTopQMethod, topMethod_);
    selector(p.m_sBotQMethod, botMethod_);
    return hr;
}

DischargeProcessingParamsType DischargeEngine::Params() const {
    DischargeProcessingParamsType p{};
    p.m_bBegLeft = begLeft_ ? 1 : 0;
    p.m_sSkipTopBins = static_cast<int16_t>(skipTopBins_);
    p.m_sSkipBinsAboveSidelobe = static_cast<int16_t>(skipAboveSidelobe_);
    p.m_sShorePingsAvg = static_cast<int16_t>(shorePings_);
    p.m_dBegDistance = begDistance_;
    p.m_dEndDistance = endDistance_;
    p.m_dBegSlopeCoeff = begSlope_;
    p.m_dEndSlopeCoeff = endSlope_;
    p.m_sBegShape = static_cast<int16_t>(begShape_);
    p.m_sEndShape = static_cast<int16_t>(endShape_);
    p.m_sCrossAreaType = static_cast<int16_t>(crossAreaType_);
    p.m_dProjAngle = projAngle_;
    p.m_dPowerCurveCoeff = powerCoeff_;
    p.m_sTopQMethod = static_cast<int16_t>(topMethod_);
    p.m_sBotQMethod = static_cast<int16_t>(botMethod_);
    return p;
}

double DischargeEngine::MeanRiverVel() const {
    if (sumCount_ == 0) return 0.0;
    const double e = sumEast_ / sumCount_;
    const double n = sumNorth_ / sumCount_;
    return std::sqrt(e * e + n * n);
}

double DischargeEngine::TotalDischarge() const {
    double total = endEdgeQ_;
    total += begEdgeQ_;
    total += totalBottom_;
    total += totalMid_;
    total += totalTop_;
    return total * sign_;
}

std::span<const double> DischargeEngine::ValidRange() const {
    if (firstValid_ < 0 || lastValid_ < firstValid_) return {};
    const double sign = PresentSign();
    const auto count = static_cast<size_t>(lastValid_ - firstValid_ + 1);
    for (size_t i = 0; i < count; ++i) signedRange_[i] = q_[static_cast<size_t>(firstValid_) + i] * sign;
    return std::span<const double>(signedRange_.data(), count);
}

double DischargeEngine::edge(const ShoreWindow& window, double distance, int shape, double slope, double sign,
                             double* area) const {
    const double r = window.means.z * distance;
    double coefficient = 0.35;
    if (shape == 1) {
        *area = r;
        coefficient = 0.91;
    } else if (shape == 2) {
        *area = (std::sqrt(slope) + slope) * r * 0.5325;
        coefficient = slope;
    } else {
        *area = r * 0.5;
    }
    const double speed = std::sqrt(window.means.x * window.means.x + window.means.y * window.means.y);
    return r * (sign * speed) * coefficient;
}

void DischargeEngine::computeEdgesAndArea() {
    begEdgeQ_ = edge(begWindow_, begDistance_, begShape_, begSlope_, begSign_, &begArea_);
    endEdgeQ_ = edge(endWindow_, endDistance_, endShape_, endSlope_, endSign_, &endArea_);
    double direction = 0.0;
    if (crossAreaType_ == 0) {
        const double bearing = sumCount_ ? ComputeBearing(sumEast_ / sumCount_, sumNorth_ / sumCount_) : 0.0;
        direction = (bearing + 90.0) * kPi / 180.0;
    } else if (crossAreaType_ == 1) {
        direction = (projAngle_ + 90.0) * kPi / 180.0;
    } else {
        direction = ComputeBearing(madeGoodEast_, madeGoodNorth_) * kPi / 180.0;
    }
    measuredArea_ = std::fabs(std::cos(direction) * depthNorth_ + std::sin(direction) * depthEast_);
    totalArea_ = endArea_ + begArea_ + measuredArea_;
    totalWidth_ = std::fabs(std::cos(direction) * madeGoodNorth_ + std::sin(direction) * madeGoodEast_) +
                  endDistance_ + begDistance_;
    sign_ = begLeft_ ? -1.0 : 1.0;
}

bool DischargeEngine::takeStep(double step, uint32_t previous, uint32_t number) {
    const double pings = number > previous ? static_cast<double>(number - previous) : 1.0;
    double limit = kLongestStep;
    if (pingInterval_ > 0.0) limit = std::min(limit, std::max(kShortestBreak, kBreakFactor * pingInterval_) * pings);
    if (step > limit) return false;
    if (step > 0.0 && (pingInterval_ == 0.0 || step / pings < pingInterval_)) pingInterval_ = step / pings;
    return true;
}

// z^b1 of the heights of the bins' bounds. A bin's top bound is the bound below the bin above it,
// most often to the last bit: asked for the height it raised last, it gives that power again
// instead of computing it a second time. Raised or given again, the value is the same.
class DischargeEngine::BoundPowers {
public:
    explicit BoundPowers(double b1) : b1_(b1) {}
    double Exponent() const { return b1_; }
    double operator()(double z) {
        if (z != z_) {
            z_ = z;
            p_ = std::pow(z, b1_);
        }
        return p_;
    }

private:
    const double b1_;
    double z_ = std::numeric_limits<double>::quiet_NaN();
    double p_ = 0.0;
};

HRESULT DischargeEngine::Process(const Ensemble& in) {
    if (!in.binDepths || !in.eastWater || !in.northWater) return E_POINTER;

    // 1. Counts and times.
    const Arrival arrival = countEnsemble(in);

    // 2. Clear the ensemble state.
    clearEnsembleState();

    // A time break: the time before it and the time after it are two clocks. The ensemble counts as
    // bad, and the next ensemble's step, on the boat track as in the total time, starts from it.
    if (arrival.timeBreak) {
        lastGoodTime_ = in.time;
        ++badEnsembles_;
        return S_OK;
    }

    // The per-bin arrays hold 256 bins: a larger (or negative) count is refused.
    if (in.bins < 0 || in.bins > kMaxBins) {
        ++badEnsembles_;
        return E_INVALIDARG;
    }

    // 3. Admission, 4. valid bins.
    const std::optional<int> end = admittedEnd(in);
    if (!end || !markValidBins(in, *end)) {
        ++badEnsembles_;
        return S_OK;
    }

    // 5. Water sums.
    const Sample means = addWaterSums(in, *end);

    // 6.-9. Shore windows, boat track, edge signs, depth-weighted track.
    const double step = trackBoat(in, arrival.first, means);

    // 10. Edges, area and width.
    computeEdgesAndArea();

    // 11. The first ensemble adds no discharge.
    if (arrival.first) return S_OK;

    // 12., 13. Cross products and power-law fits.
    BoundPowers power(powerCoeff_ + 1.0);
    const ProfileFit fit = fitProfile(in, step, power);

    // 14., 15. Bin discharge and the gaps inside the valid range.
    const double measured = measuredDischarge(in, step, fit, power);

    // 16. Top discharge, 17. bottom discharge.
    const double top = topDischarge(in, fit, power.Exponent());
    const double bottom = bottomDischarge(in, fit, power.Exponent());

    // 18. Store and add up.
    lastTop_ = top;
    lastMid_ = measured;
    lastBottom_ = bottom;
    totalTop_ += top;
    totalMid_ += measured;
    totalBottom_ += bottom;
    return S_OK;
}

DischargeEngine::Arrival DischargeEngine::countEnsemble(const Ensemble& in) {
    ++ensemblesGiven_;
    Arrival arrival;
    if (begEnsemble_ != 0) {
        const double step = TimeOfDayDifference(latestTime_, in.time);
        arrival.timeBreak = !takeStep(step, endEnsemble_, in.number);
        if (arrival.timeBreak) ++timeBreaks_;
        else totalTime_ += step;
    } else {
        begEnsemble_ = in.number;
        firstTime_ = in.time;
        lastGoodTime_ = in.time;
        arrival.first = true;
    }
    endEnsemble_ = in.number;
    latestTime_ = in.time;
    const int64_t lost = (static_cast<int64_t>(in.number) - begEnsemble_ + 1) - static_cast<int64_t>(ensemblesGiven_);
    lostEnsembles_ = lost > 0 ? static_cast<uint32_t>(lost) : 0;
    return arrival;
}

void DischargeEngine::clearEnsembleState() {
    firstValid_ = lastValid_ = -1;
    meanWaterSpeed_ = kBad;
    goodBins_ = 0;
    q_.fill(kNoDischarge);
    valid_.fill(0);
}

std::optional<int> DischargeEngine::admittedEnd(const Ensemble& in) const {
    const int n = in.bins;
    const double depth = in.riverDepth;
    const double sideLobe = in.sideLobe;
    const double h = in.binLength / 2.0;
    const double* d = in.binDepths;
    if (depth == 0.0 || in.eastShip == kBad || in.northShip == kBad || sideLobe == 0.0 || sideLobe > depth ||
        skipTopBins_ > n - 1 || d[skipTopBins_] + h >= sideLobe)
        return std::nullopt;
    int a = skipTopBins_;
    for (int i = skipTopBins_; i < n; ++i)
        if (d[i] + h < sideLobe) a = i;
    const int end = a - skipAboveSidelobe_;
    if (end < skipTopBins_) return std::nullopt;
    return end;
}

bool DischargeEngine::markValidBins(const Ensemble& in, int end) {
    const double* e = in.eastWater;
    const double* u = in.northWater;
    for (int i = skipTopBins_; i <= end; ++i) {
        if (e[i] != kBad && u[i] != kBad) {
            valid_[static_cast<size_t>(i)] = 1;
            if (firstValid_ < 0) firstValid_ = i;
            lastValid_ = i;
        }
    }
    return firstValid_ >= 0;
}

DischargeEngine::Sample DischargeEngine::addWaterSums(const Ensemble& in, int end) {
    const double* e = in.eastWater;
    const double* u = in.northWater;
    double eastSum = 0.0, northSum = 0.0;
    for (int i = firstValid_; i <= lastValid_; ++i) {
        if (!valid_[static_cast<size_t>(i)]) continue;
        ++goodBins_;
        eastSum += e[i];
        northSum += u[i];
        sumEast_ += e[i];
        sumNorth_ += u[i];
        ++sumCount_;
        q_[static_cast<size_t>(i)] = 0.0;
    }
    const double meanEast = eastSum / goodBins_;
    const double meanNorth = northSum / goodBins_;
    meanWaterSpeed_ = std::sqrt(meanEast * meanEast + meanNorth * meanNorth);
    totalBins_ += static_cast<uint32_t>(end - skipTopBins_ + 1);
    totalGoodBins_ += static_cast<uint32_t>(goodBins_);
    return Sample{meanEast, meanNorth, in.riverDepth};
}

double DischargeEngine::trackBoat(const Ensemble& in, bool first, const Sample& means) {
    const double depth = in.riverDepth;

    // 6. Shore windows.
    if (begWindow_.means.z == 0.0) begWindow_.Update(means, shorePings_);
    endWindow_.Update(means, shorePings_);

    // 7. Boat track.
    const double step = first ? 0.0 : TimeOfDayDifference(lastGoodTime_, in.time);
    lastGoodTime_ = in.time;
    const double stepEast = step * in.eastShip;
    const double stepNorth = step * in.northShip;
    madeGoodEast_ += stepEast;
    madeGoodNorth_ += stepNorth;
    distance_ += std::sqrt(stepEast * stepEast + stepNorth * stepNorth);

    // 8. Edge direction signs.
    const double b0 = ComputeBearing(madeGoodEast_, madeGoodNorth_);
    const double b1 = ComputeBearing(begWindow_.means.x, begWindow_.means.y);
    const double b2 = ComputeBearing(endWindow_.means.x, endWindow_.means.y);
    begSign_ = std::sin((b1 - b0) * kPi / 180.0) <= 0.0 ? -1.0 : 1.0;
    endSign_ = std::sin((b2 - b0) * kPi / 180.0) <= 0.0 ? -1.0 : 1.0;

    // 9. Depth-weighted track.
    depthEast_ += step * depth * in.eastShip;
    depthNorth_ += step * depth * in.northShip;
    return step;
}

DischargeEngine::ProfileFit DischargeEngine::fitProfile(const Ensemble& in, double step, BoundPowers& power) {
    const double depth = in.riverDepth;
    const double length = in.binLength;
    const double h = length / 2.0;
    const double* d = in.binDepths;
    const double* e = in.eastWater;
    const double* u = in.northWater;
    const double b1p = power.Exponent();
    ProfileFit result;
    double sa = 0.0, sb = 0.0, sc = 0.0, sd = 0.0, lastA = 0.0, lastP = 0.0;
    for (int i = firstValid_; i <= lastValid_; ++i) {
        const auto k = static_cast<size_t>(i);
        if (!valid_[k]) continue;
        x_[k] = e[i] * in.northShip - in.eastShip * u[i];
        q_[k] = x_[k];
        const double z = depth - d[i];
        const double zt = z + h;
        const double zb = z - h;
        if (zt > 0.0 && zb > 0.0) {
            const double av = b1p * x_[k] * length;
            const double pt = power(zt);  // the top first: it is the bottom of the bin before
            const double pb = power(zb);
            const double pv = pt - pb;
            if (i == firstValid_) result.topBound = zt, result.topPower = pt;
            if (i == lastValid_) result.bottomBound = zb, result.bottomPower = pb;
            sa += av;
            sb += pv;
            if (z < 0.2 * depth) {
                sc += av;
                sd += pv;
            }
            lastA = av;
            lastP = pv;
        } else {
            valid_[k] = 0;
        }
    }

    // 13. Power-law fits.
    const double r1 = sb != 0.0 ? sa / sb : 0.0;
    result.fit = (1.0 / b1p) * r1 * step;
    const double r2 = sd != 0.0 ? sc / sd : (lastP != 0.0 ? lastA / lastP : 0.0);
    result.nearBedFit = (1.0 / b1p) * r2 * step;
    return result;
}

double DischargeEngine::measuredDischarge(const Ensemble& in, double step, const ProfileFit& fit,
                                          BoundPowers& power) {
    const double depth = in.riverDepth;
    const double length = in.binLength;
    const double h = length / 2.0;
    const double* d = in.binDepths;

    // 14. Bin discharge.
    double measured = 0.0;
    for (int i = firstValid_; i <= lastValid_; ++i) {
        const auto k = static_cast<size_t>(i);
        if (!valid_[k]) continue;
        q_[k] = x_[k] * step * length;
        measured += q_[k];
    }

    // 15. Gaps inside the valid range.
    if (botMethod_ == 2) {
        int previous = -1;
        for (int i = firstValid_; i <= lastValid_; ++i) {
            const auto k = static_cast<size_t>(i);
            if (valid_[k]) {
                previous = i;
                continue;
            }
            int next = -1;
            for (int j = i + 1; j <= lastValid_; ++j) {
                if (valid_[static_cast<size_t>(j)]) {
                    next = j;
                    break;
                }
            }
            if (previous < 0 || next < 0) continue;  // nothing to interpolate between
            const double d0 = d[previous], q0 = q_[static_cast<size_t>(previous)];
            const double d1 = d[next], q1 = q_[static_cast<size_t>(next)];
            if (d1 == d0) continue;
            const double m = (q1 - q0) / (d1 - d0);
            q_[k] = (q0 - m * d0) + m * d[i];
            measured += q_[k];
        }
    } else {
        for (int i = firstValid_; i <= lastValid_; ++i) {
            const auto k = static_cast<size_t>(i);
            if (valid_[k]) continue;
            const double z = depth - d[i];
            const double zt = z + h;
            const double zb = z - h;
            if (zt > 0.0 && zb > 0.0) {
                const double pt = power(zt);
                q_[k] = fit.fit * (pt - power(zb));
                measured += q_[k];
            }
        }
    }
    return measured;
}

double DischargeEngine::topDischarge(const Ensemble& in, const ProfileFit& fit, double b1p) const {
    const int n = in.bins;
    const double depth = in.riverDepth;
    const double length = in.binLength;
    const double h = length / 2.0;
    const double* d = in.binDepths;
    const int f = firstValid_;
    const double zTop = depth - d[f] + h;
    const double pTop = zTop > 0.0 ? (zTop == fit.topBound ? fit.topPower : std::pow(zTop, b1p)) : 0.0;
    double top = 0.0;
    bool constantTop = true;
    if (topMethod_ == 0) {
        top = fit.fit * (std::pow(depth, b1p) - pTop);
        constantTop = false;
    } else if (topMethod_ == 2 && goodBins_ >= 6) {
        double pd[3], pq[3];
        int found = 0;
        for (int i = f; i < n && found < 3; ++i) {
            if (valid_[static_cast<size_t>(i)]) {
                pd[found] = d[i];
                pq[found] = q_[static_cast<size_t>(i)];
                ++found;
            }
        }
        if (found == 3) {
            const double sx = pd[0] + pd[1] + pd[2];
            const double sxx = pd[0] * pd[0] + pd[1] * pd[1] + pd[2] * pd[2];
            const double sxy = pd[0] * pq[0] + pd[1] * pq[1] + pd[2] * pq[2];
            const double sy = pq[0] + pq[1] + pq[2];
            const double den = 3.0 * sxx - sx * sx;
            const double slope = den != 0.0 ? (3.0 * sxy - sy * sx) / den : 0.0;
            const double intercept = den != 0.0 ? (sy * sxx - sxy * sx) / den : 0.0;
            const double layer = pd[0] - h;
            top = (layer * 0.5 * slope + intercept) / length * layer;
            constantTop = false;
        }
    }
    if (constantTop) top = (d[f] - h) / length * q_[static_cast<size_t>(f)];
    return top;
}

double DischargeEngine::bottomDischarge(const Ensemble& in, const ProfileFit& fit, double b1p) const {
    const double depth = in.riverDepth;
    const double length = in.binLength;
    const double h = length / 2.0;
    const double* d = in.binDepths;
    const int g = lastValid_;
    const double zBottom = depth - d[g] - h;
    const double pBottom =
        zBottom > 0.0 ? (zBottom == fit.bottomBound ? fit.bottomPower : std::pow(zBottom, b1p)) : 0.0;
    if (botMethod_ == 0) return fit.fit * (pBottom - std::pow(0.0, b1p));
    if (botMethod_ == 2) return fit.nearBedFit * (pBottom - std::pow(0.0, b1p));
    return q_[static_cast<size_t>(g)] / length * std::fabs(zBottom);
}

}  // namespace velmora::discharge
