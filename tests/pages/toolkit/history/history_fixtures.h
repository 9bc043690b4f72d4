// Transect rows as the DataCollection page sends them when a transect ends, and the two unit
// tables, for the History page's tests.
#pragma once

#include <string_view>

#include "pages/toolkit/records/page_records.h"

namespace velmora::pages::fixture {

struct TransectValues {
    std::u16string_view name;
    double totalQ = 0.0;
    double avgVelocity = 0.0;
    double distance = 0.0;
    double area = 0.0;
};

// A cleared record with the name and the values the comparison reads, in use.
inline S_HISTORY_RECORD Transect(const TransectValues& v) {
    S_HISTORY_RECORD r{};
    SetRecordText(r.Name, v.name);
    r.TotalQ = v.totalQ;
    r.AvgVelocity = v.avgVelocity;
    r.DistanceTraveled = v.distance;
    r.TotalArea = v.area;
    r.Use = 1;
    return r;
}

// A whole transect row: every field the summary file writes has a value of its own.
inline S_HISTORY_RECORD FullTransect(std::u16string_view name, double scale, bool beginLeft) {
    S_HISTORY_RECORD r{};
    SetRecordText(r.Name, name);
    SetRecordText(r.RawDataFile, u"\\My Documents\\Quellin Instruments\\Project Files\\River_" + std::u16string(name) +
                                     u"r.000");
    SetRecordText(r.ConfigFile, u"\\My Documents\\Quellin Instruments\\Project Files\\River_" + std::u16string(name) +
                                    u"w.xml");
    SetRecordText(r.StartTime, u"05/24/2017 11:50:13");
    SetRecordText(r.EndTime, u"05/24/2017 11:58:41");
    r.TopQ = 1.2 * scale;
    r.BottomQ = 0.7 * scale;
    r.LeftQ = 0.13 * scale;
    r.RightQ = 0.07 * scale;
    r.MeasuredQ = 10.5 * scale;
    r.TotalQ = r.TopQ + r.BottomQ + r.LeftQ + r.RightQ + r.MeasuredQ;
    r.LeftDistance = 2.5;
    r.RightDistance = 3.0;
    r.RiverWidth = 41.25 * scale;
    r.DistanceTraveled = 35.75 * scale;
    r.TimeTraveled = 508.5;
    r.AvgVelocity = 0.31;
    r.TotalArea = 30.5 * scale;
    r.MaxWaterSpeed = 0.875;
    r.MaxDepth = 1.75;
    r.Use = 1;
    r.TotalEnsembles = 250;
    r.LostEnsembles = 2;
    r.BadEnsembles = 7;
    r.PercentGoodBins = 93;
    r.BinSize = 25;
    r.BeginLeft = beginLeft ? 1 : 0;
    return r;
}

inline S_UNITS MetricUnits() {
    S_UNITS units{};
    InitDefaultUnits(&units);
    return units;
}

inline S_UNITS EnglishUnits() {
    S_UNITS units{};
    const struct {
        std::u16string_view name, abbreviation;
        double factor;
    } table[] = {
        {u"Feet", u"ft", 3.280839895013123},
        {u"Feet per Second", u"ft/s", 3.280839895013123},
        {u"Feet\u00B3 per Second", u"ft\u00B3/s", 35.31466672148858},
        {u"Fahrenheit", u"\u00B0F", 1.8},
    };
    for (int i = 0; i < 4; ++i) {
        SetRecordText(units.Units[i].Name, table[i].name);
        SetRecordText(units.Units[i].Abbreviation, table[i].abbreviation);
        units.Units[i].Factor = table[i].factor;
    }
    return units;
}

}  // namespace velmora::pages::fixture
