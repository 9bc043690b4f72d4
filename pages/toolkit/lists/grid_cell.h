// The record of one cell of a grid list row: its colours, whether it is a check box and whether
// it is ticked. A row holds one per header column (as many as there were when it was inserted).
#pragma once

#include <cstdint>

namespace velmora::pages {

#pragma pack(push, 1)
struct S_GRID_CELL {
    uint32_t dwFlags = 1;       // in the row's first cell: 0 shows the whole row's text grey
    uint32_t crText = 0;        // text colour (0x00BBGGRR)
    uint32_t crBack = 0;        // back colour
    int32_t nValue = -1;        // negative: a text cell; 0 a check box, not ticked; 1 ticked
    uint32_t dwReserved = 0;
};
#pragma pack(pop)
static_assert(sizeof(S_GRID_CELL) == 20);

}  // namespace velmora::pages
