#include "discharge/common/discharge_common.h"

namespace velmora::discharge {

double TimeOfDayDifference(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    double seconds = (static_cast<double>(b.wHour) - a.wHour) * 3600.0 +
                     (static_cast<double>(b.wMinute) - a.wMinute) * 60.0 +
                     (static_cast<double>(b.wSecond) - a.wSecond) + b.wMilliseconds * 0.001 - a.wMilliseconds * 0.001;
    if (seconds < 0.0) seconds += 86400.0;
    return seconds;
}

}  // namespace velmora::discharge
