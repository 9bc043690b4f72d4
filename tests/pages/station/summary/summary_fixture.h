// A fixed six-station measurement for the Summary page and its files: the starting edge, a measured
// station, an ice station (the instrument below the ice), a made-up station, a bad station (no
// average velocity) and the closing edge; and its site.
#pragma once

#include <string>
#include <vector>

#include "pages/station/records/wizard_data.h"
#include "pages/toolkit/records/page_records.h"

namespace velmora::pages::station::fixture {

struct Row {
    const char16_t* name;
    double q, area, velocity, cv, distance, depth, width, angle, spread, seconds;
    double transducerDepth = 0.0;
};

inline S_HISTORY_RECORD Station(const Row& row, bool beginLeft = true) {
    S_HISTORY_RECORD r{};
    SetRecordText(r.Name, row.name);
    SetRecordText(r.RawDataFile, u"\\My Documents\\Project Files\\Creek_004r.000");
    SetRecordText(r.ConfigFile, u"\\My Documents\\Project Files\\Creek_004w.xml");
    SetRecordText(r.StartTime, u"06/14/2026 10:" + std::u16string(row.name).substr(1) + u":05");
    SetRecordText(r.EndTime, u"06/14/2026 10:59:59");
    r.MeasuredQ = row.q;
    r.TotalQ = row.q;
    r.TotalArea = row.area;
    r.AvgVelocity = row.velocity;
    r.VelocityCV = row.cv;
    r.DistanceTraveled = row.distance;
    r.MaxDepth = row.depth;
    r.StationWidth = row.width;
    r.FlowAngleCF = row.angle;
    r.FlowDirStdDev = row.spread;
    r.TimeTraveled = row.seconds;
    r.TransducerDepth = row.transducerDepth;
    r.TotalEnsembles = 40;
    r.LostEnsembles = 2;
    r.BadEnsembles = 2;
    r.Use = 1;
    r.BeginLeft = beginLeft ? 1 : 0;
    return r;
}

// Q in m3/s, area in m2, velocity in m/s, CV in percent, lengths in m, spread in degrees, seconds.
inline std::vector<S_HISTORY_RECORD> SixStations() {
    const Row rows[] = {
        {u"000", 0.020, 0.100, 0.200, kNoValue, 1.000, 0.400, 0.500, 1.000, 0.0, 0.0},     // starting edge
        {u"001", 0.450, 0.900, 0.500, 12.0, 2.000, 0.900, 1.000, 0.987, 8.0, 40.0},        // measured
        {u"002", 0.600, 1.100, 0.545, 9.5, 3.000, 1.100, 1.000, 0.970, 25.5, 40.0, 0.30},  // ice
        {u"003", 0.300, 0.700, 0.429, kNoValue, 4.000, 0.700, 1.000, 1.000, 0.0, 0.0},     // made up
        {u"004", 0.250, 0.500, kNoValue, kNoValue, 5.000, 0.500, 1.000, 0.990, 3.0, 40.0},  // bad
        {u"005", 0.030, 0.150, 0.200, kNoValue, 6.000, 0.300, 0.500, 1.000, 0.0, 0.0},     // closing edge
    };
    std::vector<S_HISTORY_RECORD> out;
    for (const Row& row : rows) out.push_back(Station(row));
    return out;
}

inline std::vector<const S_HISTORY_RECORD*> Pointers(const std::vector<S_HISTORY_RECORD>& records) {
    std::vector<const S_HISTORY_RECORD*> out;
    for (const auto& r : records) out.push_back(&r);
    return out;
}

inline S_WIZARD_DATA Site() {
    S_WIZARD_DATA site;
    site.StationName = u"Mill Creek at Dunmere";
    site.MeasurementDate = u"06/14/2026";
    site.Party = u"JH/KL";
    site.MeasurementNumber = u"4";
    site.StationStage = u"1.25 m";
    site.StationRatedQ = 1.5f;
    site.MeasurementAngle = 10.0f;
    site.LeftEdgeDistance = 0.5f;
    site.RightEdgeDistance = 6.5f;
    site.IPOnLeftBank = 1;
    site.LeftEdgeType = 1;   // triangle
    site.RightEdgeType = 3;  // coefficient
    site.RightEdgeCoeff = 0.6f;
    site.MeterNumber = u"1234";
    site.TransducerDepth = 0.05f;
    site.NumberOfCells = 20;
    site.CellSize = 0.25f;
    site.FirstNote = u"Wind from the west.\r\nGauge read 1.25.";
    return site;
}

}  // namespace velmora::pages::station::fixture
