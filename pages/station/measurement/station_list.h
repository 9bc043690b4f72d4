// The station list of a measurement in its configuration document: under the root element
// "Configuration", an element "Stations" with one entry "Meas_<n>" per acquisition (n from 1),
// whose child elements hold the operator's decision and the byte range of the station's ensembles
// in the measurement's one raw data file:
//
//   <Stations><Meas_1><Validation>Accepted</Validation><BeginFilePtr>0</BeginFilePtr>
//   <EndFilePtr>40960</EndFilePtr><DistanceFromIP>2.000</DistanceFromIP></Meas_1>...</Stations>
//
// The document is saved into the measurement's configuration file after every station, so the
// file says which part of the raw data file belongs to which station; the section-by-section
// discharge behaviour and the Playback page read the list back. Also here: the planned station
// positions from the site configuration.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pages/station/measurement/measurement_state.h"
#include "pages/toolkit/xml/config_xml.h"
#include "platform/handles/handle_table.h"

namespace velmora::pages::station {

// Sets the text of <stations>/<entry>/<key>, making the entry (unless `append`, which always makes
// a new one) and the key when missing; an existing key takes the new text. 1 on success, 0 when no
// element is given or one cannot be made or set.
int WriteStationValue(const xml::Node& stations, std::u16string_view entry, std::u16string_view key,
                      std::u16string_view value, int32_t append);
// The index-th (from 0) child element of `node` named `name`: 1 and *out, else 0.
int FindChildElement(const xml::Node& node, std::u16string_view name, int32_t index, xml::Node* out);
// Empties Configuration/Stations of the document (it is not saved). 1 when there was a list.
int ClearStationList(const ConfigXml& config);
// The document becomes a new measurement's at its starting edge: what it held of the measurement
// before (its station list, the marks of its closing edge, the number of its configuration copy)
// goes, so that the new measurement's files hold only its own stations and nothing of the new one
// reaches the earlier measurement's copy (a note made before the new copy exists is saved where the
// notes before the first measurement go). The earlier measurement's files keep what they hold.
// Nothing is saved. False when a key could not be changed.
bool BeginMeasurementDocument(ConfigXml& config);

// The operator's decision on a station.
enum class StationDecision { kAccepted, kMadeUp, kNotAccepted };
std::u16string_view ValidationText(StationDecision decision);

// One station's entry as the processing of a station writes it.
struct StationEntry {
    int32_t index = 0;  // the station list index: Meas_<index>
    StationDecision decision = StationDecision::kAccepted;
    int64_t beginFilePtr = 0;  // raw data file size when the station's pinging began; -1 when unknown
    int64_t endFilePtr = 0;    // and when its acquisition ended
    double distanceFromIP = 0.0;
    double madeUpDepth = 0.0;   // kMadeUp only
    double velCorFactor = 0.0;  // kMadeUp only
};

// Makes sure the root holds "Stations" and gives Configuration/Stations; null when the document
// has no root "Configuration".
xml::Node StationsNode(const ConfigXml& config);
// Writes an entry's keys in their order; false when a key could not be written.
bool WriteStationEntry(const ConfigXml& config, const StationEntry& entry);

// Tells the operator that settings could not be written into the measurement configuration.
void ReportNotWritten(std::u16string_view what, Handle32 window);

// An entry as it is read back from a measurement file.
struct StationListEntry {
    int32_t number = 0;
    std::u16string validation;
    std::optional<int64_t> beginFilePtr, endFilePtr;
    std::optional<double> distanceFromIP, madeUpDepth, velCorFactor;
    bool sectionInserted = false;  // SectionInserted "YES": inserted between earlier stations
};
// The list in order Meas_1, Meas_2, ... up to the first entry that is missing or holds no
// Validation. Whatever the document holds, nothing but the values is taken from it.
std::vector<StationListEntry> ReadStationList(const ConfigXml& config);

// Rebuilds the planned station positions (state.m_distanceTable): for a planned number of
// stations the table of MaxNmbMeasurements positions from the smaller to the larger of
// LeftDistance and RightDistance, SpacingDistance apart, and that number as the last station; for
// an open number the table made station number + 1 entries long, keeping what it holds.
void ReadSiteConfiguration(MeasurementState& state, const ConfigXml& config);

}  // namespace velmora::pages::station
