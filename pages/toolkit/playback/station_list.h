// The station list of a section-by-section measurement as the playback page reads it (the node
// "Configuration/Stations" of the configuration, one "Meas_%d" entry per station from 1 up to the
// first without "Validation"), whether the stations must be replayed in distance order, and the
// copy of a raw file that puts their ensembles in that order.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pages/toolkit/playback/playback_records.h"
#include "pages/toolkit/xml/config_xml.h"

namespace velmora::pages {

struct StationEntry {
    int32_t number = 0;  // n of "Meas_%d"
    std::u16string validation;
    bool sectionInserted = false;       // "SectionInserted" is "YES"
    std::optional<float> distance;      // "DistanceFromIP"
    std::optional<int32_t> beginOffset; // "BeginFilePtr"
    std::optional<int32_t> endOffset;   // "EndFilePtr"
};

inline constexpr char16_t kAccepted[] = u"Accepted";
inline constexpr char16_t kNotAccepted[] = u"Not_Accepted";
inline constexpr char16_t kMadeUp[] = u"MadeUp";

// The entry name of station n.
std::u16string StationEntryName(int32_t n);

// The stations node of a configuration, when it has one.
std::optional<xml::Node> StationsNode(const ConfigXml& config);
// The entries in order, up to the first without "Validation"; none without a stations node.
std::vector<StationEntry> ReadStationList(const ConfigXml& config);

// Whether the stations must be replayed from a copy in distance order: a station that is not
// rejected was inserted after the others, or the distances of the stations that are not rejected
// do not run in one direction (the direction is that of entries 1 and 2 by their numbers).
bool StationsNeedInsertFile(std::span<const StationEntry> stations);

// The stations whose ensembles go into the copy, accepted and made-up ones, sorted by distance in
// the direction of entries 1 and 2 (ascending unless entry 2 lies below entry 1).
std::vector<S_INSERT_STATION> InsertStations(std::span<const StationEntry> stations);

// Copies each station's byte range of the raw stream, in list order, to the copy. Fails on a
// negative or empty range, a range the raw stream cannot be read at, or a copy that cannot be
// written; what was written before a failure stays. A range running past the raw stream's end is
// copied as far as it goes.
bool CopyStationRanges(std::istream& raw, std::ostream& copy, std::span<const S_INSERT_STATION> stations);

}  // namespace velmora::pages
