// What the moving-boat DataCollection page shows while results arrive, without its window: the
// averaged water velocity and the value texts, the largest depth and speed of a transect, and the
// three graphs' axis settings with their growth (over the values and graphs both applications'
// pages share, pages/toolkit/datacollection).
//
// TransectValues is called on the GUI thread (the page's "UpdatePage", paints and menus) and by the
// transect flow on its start thread; its own lock guards it and is held only inside its calls.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "discharge/behaviours/discharge_result.h"
#include "pages/toolkit/datacollection/datacollection_values.h"
#include "pages/toolkit/dialogs/axis_fields.h"
#include "pages/toolkit/foundation/page_resources.h"
#include "pages/toolkit/records/page_records.h"

namespace velmora::pages {

// The four value boxes' texts.
struct ValueTexts {
    std::u16string velocity, discharge, depth, distance;
};

class TransectValues {
public:
    TransectValues();

    // "Change Units": the record copied when it is whole; false otherwise.
    bool SetUnits(std::span<const uint8_t> record);
    S_UNITS Units() const;
    double Factor(uint32_t unit) const;
    std::u16string Abbreviation(uint32_t unit) const;

    // "SetAveraging": a ring of max(n, 1) empty entries.
    void SetAveraging(int64_t n);
    // Every ring entry empty again (a new transect).
    void ClearRing();
    // "NumberOfCells": kept, not shown.
    void SetNumberOfCells(int32_t cells);
    // "MaxStreamDepth": the depth axes of the velocity and discharge graphs end at depth x 1.2.
    void SetMaxStreamDepth(float depth);

    // "UpdatePage": takes the newest result; false (nothing changed) when the message is not whole,
    // or while a finished transect's result is held.
    bool Update(std::span<const uint8_t> message);
    // A confirmed start: the largest depth and speed 0, the x axes of the profile graphs from 0, the
    // ship track 0 to 0.1 and growing; a held result is let go.
    void ResetForStart();
    // A transect ended: its own result (its history row's) is shown, with the averaged velocity as
    // it was at that ensemble, and later results change nothing until the next start.
    void Hold(const S_DISCHARGE_RESULT& result);
    // The ensemble whose result is held; nothing while none is.
    std::optional<uint32_t> HeldEnsemble() const;

    ValueTexts Texts(const PageResources& resources) const;
    S_DISCHARGE_RESULT Result() const;
    double MaxDepth() const;
    double MaxWaterSpeed() const;

    uint32_t GraphKind() const;
    void SetGraphKind(uint32_t kind);
    bool FullScreen() const;
    void SetFullScreen(bool full);
    bool ShipTrackGrowth() const;

    // A graph's settings as stored (metric), and as drawn: the x decimals become 1 (for good) when
    // the x ticks are at least the whole part of the x range in display units.
    S_GRAPH_AXES Axes(uint32_t kind) const;
    void SetAxes(uint32_t kind, const S_GRAPH_AXES& axes);
    S_GRAPH_AXES AxesForDrawing(uint32_t kind);
    // The ship track grows over every position the owner keeps (when its growth is on).
    void GrowShipTrack(std::span<const S_DISCHARGE_RESULT> results);

    // The axis settings dialog: its fields, and the fields taken back (the ship track stops growing).
    AxisFields AxisDialogFields(uint32_t kind) const;
    void ApplyAxisDialog(uint32_t kind, const AxisFields& fields);

private:
    S_GRAPH_AXES& AxesOf(uint32_t kind);

    mutable std::mutex m_mutex;
    S_UNITS m_units{};  // all zero until the first "Change Units"
    S_DISCHARGE_RESULT m_result{};
    double m_velocity = 0.0;
    double m_discharge = 0.0;
    double m_depth = 0.0;
    double m_distance = 0.0;
    double m_maxDepth = 0.0;
    double m_maxWaterSpeed = 0.0;
    // The discharge graph's largest value of the transect, which sets its axis as the largest
    // speed sets the velocity graph's.
    DischargePerDistance m_dischargeRate;
    double m_maxDischargeRate = 0.0;
    std::vector<double> m_ring;
    size_t m_ringIndex = 0;
    // The averaged velocity shown at each of the last results, by ensemble number (the held
    // result's is looked up here).
    std::deque<std::pair<uint32_t, double>> m_shownVelocities;
    std::optional<uint32_t> m_heldEnsemble;
    int32_t m_cells = 0;
    uint32_t m_graphKind = kDigits;
    bool m_fullScreen = false;
    bool m_shipTrackGrowth = true;
    std::array<S_GRAPH_AXES, 3> m_axes{};  // velocity, discharge, ship track
};

}  // namespace velmora::pages
