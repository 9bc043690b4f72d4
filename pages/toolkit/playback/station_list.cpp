#include "pages/toolkit/playback/station_list.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <istream>
#include <ostream>

#include "framework/configxml/config_keys.h"
#include "platform/text/text.h"

namespace velmora::pages {

namespace {

// Ranges are copied through a buffer of this size rather than one block of the whole range.
constexpr std::streamsize kCopyChunk = 1 << 20;

}  // namespace

std::u16string StationEntryName(int32_t n) { return text::Format(u"Meas_%d", n); }

std::optional<xml::Node> StationsNode(const ConfigXml& config) {
    const auto nodes = config.Nodes(keys::kStationsPath);
    if (nodes.empty()) return std::nullopt;
    return nodes.front();
}

std::vector<StationEntry> ReadStationList(const ConfigXml& config) {
    std::vector<StationEntry> stations;
    const auto lock = config.Lock();
    const auto node = StationsNode(config);
    if (!node) return stations;
    for (int32_t n = 1; n < INT32_MAX; ++n) {
        const std::u16string name = StationEntryName(n);
        auto validation = config.NodeValue(*node, name, keys::kValidation);
        if (!validation) break;
        StationEntry entry;
        entry.number = n;
        entry.validation = std::move(*validation);
        entry.sectionInserted = config.NodeValue(*node, name, keys::kSectionInserted) == u"YES";
        if (auto d = config.NodeValue(*node, name, keys::kDistanceFromIP)) {
            // A distance that is no number a float can hold counts as none (it could not be ordered).
            const double value = text::ToDouble(*d);
            if (std::abs(value) <= std::numeric_limits<float>::max()) entry.distance = static_cast<float>(value);
        }
        if (auto b = config.NodeValue(*node, name, keys::kBeginFilePtr)) entry.beginOffset = text::ToInt32(*b);
        if (auto e = config.NodeValue(*node, name, keys::kEndFilePtr)) entry.endOffset = text::ToInt32(*e);
        stations.push_back(std::move(entry));
    }
    return stations;
}

bool StationsNeedInsertFile(std::span<const StationEntry> stations) {
    for (const StationEntry& s : stations)
        if (s.validation != kNotAccepted && s.sectionInserted) return true;
    bool downward = false;
    float previous = 0.0f;
    for (const StationEntry& s : stations) {
        if (s.validation == kNotAccepted || !s.distance) continue;
        const float d = *s.distance;
        if (s.number == 2) downward = previous > d;
        if (s.number >= 3 && (downward ? previous < d : previous > d)) return true;
        previous = d;
    }
    return false;
}

std::vector<S_INSERT_STATION> InsertStations(std::span<const StationEntry> stations) {
    std::vector<S_INSERT_STATION> list;
    bool downward = false;
    float previous = 0.0f;
    for (const StationEntry& s : stations) {
        const bool madeUp = s.validation == kMadeUp;
        if (s.validation != kAccepted && !madeUp) continue;
        S_INSERT_STATION record;
        record.m_nStation = s.number;
        record.m_bMadeUp = madeUp;
        if (s.distance) {
            record.m_fDistanceFromIP = *s.distance;
            if (s.number == 1) previous = *s.distance;
            if (s.number == 2) downward = previous > *s.distance;
        }
        record.m_lBeginOffset = s.beginOffset.value_or(0);
        record.m_lEndOffset = s.endOffset.value_or(0);
        list.push_back(record);
    }
    const auto less = [](const S_INSERT_STATION& a, const S_INSERT_STATION& b) {
        return a.m_fDistanceFromIP < b.m_fDistanceFromIP;
    };
    const auto greater = [](const S_INSERT_STATION& a, const S_INSERT_STATION& b) {
        return a.m_fDistanceFromIP > b.m_fDistanceFromIP;
    };
    if (downward) std::stable_sort(list.begin(), list.end(), greater);
    else std::stable_sort(list.begin(), list.end(), less);
    return list;
}

bool CopyStationRanges(std::istream& raw, std::ostream& copy, std::span<const S_INSERT_STATION> stations) {
    std::vector<char> buffer;
    for (const S_INSERT_STATION& station : stations) {
        const int64_t begin = station.m_lBeginOffset, end = station.m_lEndOffset;
        if (begin < 0 || end <= begin) return false;
        raw.seekg(begin);
        if (!raw || raw.tellg() != std::streampos(begin)) return false;
        raw.clear();
        if (!copy) copy.clear();
        if (!copy) return false;
        int64_t left = end - begin, copied = 0;
        buffer.resize(static_cast<size_t>(std::min<int64_t>(left, kCopyChunk)));
        while (left > 0) {
            raw.read(buffer.data(), static_cast<std::streamsize>(std::min<int64_t>(left, kCopyChunk)));
            const std::streamsize got = raw.gcount();
            if (got <= 0) break;
            copy.write(buffer.data(), got);
            if (!copy) return false;
            copied += got;
            left -= got;
        }
        if (copied == 0) return false;
    }
    return true;
}

}  // namespace velmora::pages
