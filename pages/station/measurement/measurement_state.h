// The state of a section-by-section measurement as the Measurement page keeps it: where the
// measurement stands (station numbers, flags), the distances of the stations, the values of the two
// edges of water, the latest discharge result, the table of completed verticals and the site
// configuration. The page owns one; the station maths, the history records, the station list and
// the edge-of-water measurement read and change it. Plain data: the page decides which thread
// touches it when (the station dialogs and the edges run on the GUI thread, the processing thread
// runs while the GUI thread leaves the flow alone).
//
// Lengths are metres, velocities metres per second, discharges cubic metres per second.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "discharge/behaviours/discharge_result.h"
#include "pages/station/records/wizard_data.h"
#include "pages/toolkit/records/page_records.h"
#include "pages/toolkit/records/station_record.h"

namespace velmora::pages::station {


// What the operator entered for an edge of water, and the flow angle of the station processed
// with it. Edge types are this application's: 0 USGS/ISO, 1 triangular, 2 square, 3 coefficient.
struct EdgeValues {
    float distance = 0.0f;       // from the initial point
    double depth = 0.0;          // of water at the edge
    double velCorFactor = 0.0;   // velocity correction factor
    double flowAngle = 0.0;      // degrees
    double coefficient = 0.0;
    int32_t type = 0;
};

struct MeasurementState {
    MeasurementState() { InitDefaultUnits(&m_units); }

    S_UNITS m_units{};                // display units ("Change Units")
    std::u16string m_dataFolder = u"\\My Documents\\Project Files\\";
    std::u16string m_configCopyPath;  // the measurement's "%03dw.xml"
    std::u16string m_rawDataFilePath; // the measurement's "%03dr.000"
    uint32_t m_measurementState = 0;  // 0: no configuration copy saved yet, 2: saved
    int32_t m_measurementNumber = 0;

    // 0: no measurement; the starting edge is station 1, the verticals follow.
    int32_t m_stationNumber = 0;
    // Fixed number of stations: the planned count. Open number: -1 while verticals are measured,
    // the closing station's number once they are declared done.
    int32_t m_lastStationNumber = 0;
    uint32_t m_measurementType = 0;   // 0 open number of stations; 1, 2 a planned number
    int32_t m_stationListIndex = 0;   // number of the last Meas_<n> entry of the station list

    uint32_t m_beginLeft = 1;           // the measurement starts at the left bank
    uint32_t m_ipRight = 0;             // the initial point lies on the right bank
    uint32_t m_distancesIncreasing = 1; // station distances grow from one station to the next
    uint32_t m_ice = 0;                 // a transducer depth is set with the stations
    uint32_t m_programmed = 0;          // the instrument has been programmed in this measurement
    uint32_t m_lastSection = 0;         // the station being completed is the last one
    uint32_t m_firstEdgePending = 0;    // the starting edge is completed with this vertical
    uint32_t m_closingEdge = 0;         // this station's processing completes the closing edge
    uint8_t m_recalc = 0;               // the previous station's discharge is to be computed again

    // Planned and used station distances: entry i belongs to station i + 1.
    std::vector<float> m_distanceTable;
    float m_accumulatedQ = 0.0f;  // discharge of the stations accepted so far
    float m_prevDistance = 0.0f;    // Prev_Section_Distance
    float m_currentDistance = 0.0f; // Section_Distance
    float m_nextDistance = 0.0f;    // Next_Section_Distance
    float m_initialPoint = 0.0f;

    int32_t m_beginFilePtr = 0;  // raw data file size when pinging began
    int32_t m_endFilePtr = 0;    // and when it ended

    EdgeValues m_firstEdge;  // the starting edge of water
    EdgeValues m_lastEdge;   // the closing edge of water

    // The last measured vertical.
    double m_prevStationDepth = 0.0;
    double m_prevStationQ = 0.0;
    double m_prevStationVelocity = 0.0;
    double m_prevStationDistance = 0.0;
    double m_prevStationWidth = 0.0;  // the width its discharge was computed with

    double m_sectFlowAngle = 0.0;  // degrees, of the running station
    double m_stationCV = 0.0;      // percent, taken when the station's acquisition ended (kNoValue: none)
    double m_prevStationCV = 0.0;  // of the last measured station, for the closing edge's row

    // The last completed station was estimated, not measured.
    double m_madeUpQ = 0.0;
    double m_madeUpWidth = 0.0;
    double m_madeUpDepth = 0.0;
    uint8_t m_madeUp = 0;

    S_DISCHARGE_RESULT m_latestResult{};   // copy of the newest section-by-section result
    std::vector<S_STATION> m_stationTable; // completed verticals, edges included
    std::vector<double> m_velocitySamples; // of the current station, one per result
    S_WIZARD_DATA m_wizard;                // the site configuration
};

}  // namespace velmora::pages::station
