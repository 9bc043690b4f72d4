// The instrument and site settings the Setup page keeps for the loaded measurement configuration,
// all metric, and the limits it hands the Change Settings dialog.
#pragma once

#include <cstdint>

#include "framework/configxml/instrument_settings.h"

namespace velmora::pages {

struct SSetupSettings {
    float cellSize = 0.0f;           // m
    float transducerDepth = 0.0f;    // m
    float maxDepth = 0.0f;           // maximum stream depth, m
    float maxVelocity = 0.0f;        // maximum stream velocity, m/s
    float magneticVariation = 0.0f;  // degrees
    int32_t cells = 0;
    int32_t shorePings = 0;          // ensembles averaged at each edge
    // The instrument settings as the configuration holds them, for the rows the page has no field of
    // its own for (the cell size and count are the fields above, the water mode the page's flag).
    config::SInstrumentSettings instrument;
    bool operator==(const SSetupSettings&) const = default;
};

// The limits of the cell layout. The largest cell count is 0 until the dialog first opens, when it
// becomes kDefaultMaxCells.
struct SSetupLimits {
    int32_t maxCells = 0;
    float maxCellSize = static_cast<float>(config::kCellSize.high);  // m
    float maxDepth = 7.0f;      // largest water column (maximum depth - transducer depth), m
};

inline constexpr int32_t kDefaultMaxCells = config::kCellCount.high;
// The cell count the "Default" box proposes for shallow water.
inline constexpr int32_t kShallowDefaultCells = 20;

}  // namespace velmora::pages
