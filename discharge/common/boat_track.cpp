#include <cmath>

#include "discharge/common/discharge_common.h"

namespace velmora::discharge {

void CBoatTrack::Reset() { *this = CBoatTrack{}; }

void CBoatTrack::Update(const SYSTEMTIME& t, double eastVelocity, double northVelocity) {
    m_bValid = false;
    if (m_stFirst.wYear == 0 && m_stFirst.wMonth == 0 && m_stFirst.wDay == 0) {
        m_stFirst = t;
        m_stPrevious = t;
        return;
    }
    if (eastVelocity == kBadValue || northVelocity == kBadValue) return;
    const double dt = TimeOfDayDifference(m_stPrevious, t);
    m_stPrevious = t;
    m_dStepEast = eastVelocity * dt;
    m_dStepNorth = northVelocity * dt;
    m_dEast += m_dStepEast;
    m_dNorth += m_dStepNorth;
    m_dPath += std::sqrt(m_dStepEast * m_dStepEast + m_dStepNorth * m_dStepNorth);
    m_dElapsed += dt;
    m_bValid = true;
}

void CBoatTrack::Restart(const SYSTEMTIME& t) {
    m_bValid = false;
    if (m_stFirst.wYear == 0 && m_stFirst.wMonth == 0 && m_stFirst.wDay == 0) m_stFirst = t;
    m_stPrevious = t;
}

}  // namespace velmora::discharge
