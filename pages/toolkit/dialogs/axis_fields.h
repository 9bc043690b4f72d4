// The axis dialog's fields for a graph, in display units: the x limits, the y and z tops and
// bottoms, and their units. Pages fill them from their axes and apply them back.
#pragma once

#include <string>

namespace velmora::pages {

struct AxisFields {
    double xMax = 0, xMin = 0, yTop = 0, yBottom = 0, zTop = 0, zBottom = 0;
    std::u16string xUnit, yUnit, zUnit;
};

}  // namespace velmora::pages
