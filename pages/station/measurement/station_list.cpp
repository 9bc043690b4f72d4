#include "pages/station/measurement/station_list.h"

#include <cerrno>

#include <algorithm>
#include <charconv>
#include <map>

#include "framework/configxml/config_keys.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"

namespace velmora::pages::station {
namespace {

xml::Node FirstChildElement(const xml::Node& node, std::u16string_view name) {
    xml::Node found;
    return FindChildElement(node, name, 0, &found) ? found : xml::Node{};
}

xml::Node MakeChild(const xml::Node& parent, std::u16string_view name) {
    const auto doc = parent.OwnerDocument();
    if (!doc) return {};
    xml::Node created = doc->CreateElement(name);
    if (!created) return {};
    xml::Node parentCopy = parent;
    return parentCopy.AppendChild(created) ? created : xml::Node{};
}

std::u16string ThreeDecimals(double value) { return text::Format(u"%.03lf", value); }

// A whole number as the list writes it ("%d"); nothing when the text holds none.
std::optional<int64_t> WholeNumber(std::u16string_view text) {
    std::string ascii;
    for (const char16_t c : text.substr(0, 32)) ascii.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    const auto start = ascii.find_first_not_of(" \t");
    if (start == std::string::npos) return std::nullopt;
    int64_t value = 0;
    const char* first = ascii.data() + start;
    if (*first == '+') ++first;
    const auto [end, error] = std::from_chars(first, ascii.data() + ascii.size(), value);
    if (error != std::errc() || end == first) return std::nullopt;
    return value;
}

std::optional<double> Number(std::u16string_view text) {
    size_t consumed = 0;
    const double value = text::ToDouble(text, &consumed);
    if (consumed == 0) return std::nullopt;
    return value;
}

}  // namespace

int WriteStationValue(const xml::Node& stations, std::u16string_view entry, std::u16string_view key,
                      std::u16string_view value, int32_t append) {
    if (!stations) return 0;
    const auto owner = stations.OwnerDocument();
    const auto lock = owner ? owner->Lock() : std::unique_lock<std::recursive_mutex>();
    xml::Node element = append ? xml::Node{} : FirstChildElement(stations, entry);
    if (!element) element = MakeChild(stations, entry);
    if (!element) return 0;
    xml::Node keyElement = FirstChildElement(element, key);
    if (!keyElement) keyElement = MakeChild(element, key);
    if (!keyElement) return 0;
    return keyElement.SetText(value) ? 1 : 0;
}

int FindChildElement(const xml::Node& node, std::u16string_view name, int32_t index, xml::Node* out) {
    if (!node || !out || index < 0) return 0;
    const auto owner = node.OwnerDocument();
    const auto lock = owner ? owner->Lock() : std::unique_lock<std::recursive_mutex>();
    int32_t seen = 0;
    for (xml::Node child = node.FirstChild(); child; child = child.NextSibling()) {
        if (child.Type() != xml::NodeType::Element || child.Name() != name) continue;
        if (seen++ == index) {
            *out = child;
            return 1;
        }
    }
    return 0;
}

int ClearStationList(const ConfigXml& config) {
    if (!config.Valid()) return 0;
    const auto lock = config.Lock();
    const xml::Node configuration = FirstChildElement(config.Document()->DocumentNode(), keys::kConfiguration);
    xml::Node stations = FirstChildElement(configuration, keys::kStations);
    if (!stations) return 0;
    while (stations.HasChildNodes()) {
        if (!stations.RemoveChild(stations.FirstChild())) return 0;
    }
    return 1;
}

bool BeginMeasurementDocument(ConfigXml& config) {
    if (!config.Valid()) return false;
    const auto lock = config.Lock();
    ClearStationList(config);
    bool written = true;
    // The closing edge of the measurement before is not this one's.
    if (config.Text(keys::kSiteConfiguration, keys::kLastEdgeDone))
        written &= config.SetText(keys::kSiteConfiguration, keys::kLastEdgeDone, u"NO");
    if (config.Text(keys::kDischarge, keys::kLastEdgeMeasurement))
        written &= config.SetText(keys::kDischarge, keys::kLastEdgeMeasurement, u"NO");
    // The copy of the measurement before is no longer the document's file: the new measurement
    // numbers its copy when its first vertical starts.
    // The section as the configuration's readers find it: under the document's first child.
    xml::Node recording = FirstChildElement(config.Document()->FirstChild(), keys::kRecording);
    for (xml::Node number = FirstChildElement(recording, keys::kCurrentTransectNumber); number;
         number = FirstChildElement(recording, keys::kCurrentTransectNumber))
        if (!recording.RemoveChild(number)) return false;
    return written;
}

std::u16string_view ValidationText(StationDecision decision) {
    switch (decision) {
        case StationDecision::kAccepted: return u"Accepted";
        case StationDecision::kMadeUp: return u"MadeUp";
        case StationDecision::kNotAccepted: break;
    }
    return u"Not_Accepted";
}

xml::Node StationsNode(const ConfigXml& config) {
    if (!config.Valid()) return {};
    const auto lock = config.Lock();
    const xml::Node root = config.Document()->DocumentElement();
    if (!root) return {};
    if (!FirstChildElement(root, keys::kStations) && !MakeChild(root, keys::kStations)) return {};
    return config.Document()->SelectSingleNode(keys::kStationsPath);
}

bool WriteStationEntry(const ConfigXml& config, const StationEntry& entry) {
    const auto lock = config.Lock();
    const xml::Node stations = StationsNode(config);
    if (!stations) return false;
    const std::u16string name = text::Format(u"Meas_%d", entry.index);
    bool written = WriteStationValue(stations, name, keys::kValidation, ValidationText(entry.decision), 0) != 0;
    written &= WriteStationValue(stations, name, keys::kBeginFilePtr, text::Format(u"%d", entry.beginFilePtr), 0) != 0;
    written &= WriteStationValue(stations, name, keys::kEndFilePtr, text::Format(u"%d", entry.endFilePtr), 0) != 0;
    written &= WriteStationValue(stations, name, keys::kDistanceFromIP, ThreeDecimals(entry.distanceFromIP), 0) != 0;
    if (entry.decision == StationDecision::kMadeUp) {
        written &= WriteStationValue(stations, name, u"MadeUpDepth", ThreeDecimals(entry.madeUpDepth), 0) != 0;
        written &= WriteStationValue(stations, name, u"VelCorFactor", ThreeDecimals(entry.velCorFactor), 0) != 0;
    }
    return written;
}

void ReportNotWritten(std::u16string_view what, Handle32 window) {
    ui::MessageBox(window,
                   text::Format(u"%s could not be written into the measurement configuration.\nThe measurement "
                                u"file keeps its previous content.",
                                std::u16string(what)),
                   u"Error", ui::MB_OK | ui::MB_ICONEXCLAMATION);
}

std::vector<StationListEntry> ReadStationList(const ConfigXml& config) {
    std::vector<StationListEntry> list;
    if (!config.Valid()) return list;
    const auto lock = config.Lock();
    const xml::Node stations = config.Document()->SelectSingleNode(keys::kStationsPath);
    if (!stations) return list;
    // The first entry of each name, as a lookup by name finds it.
    std::map<std::u16string, xml::Node, std::less<>> entries;
    for (xml::Node child = stations.FirstChild(); child; child = child.NextSibling())
        if (child.Type() == xml::NodeType::Element) entries.try_emplace(child.Name(), child);
    const auto value = [](const xml::Node& entry, std::u16string_view key) -> std::optional<std::u16string> {
        const xml::Node element = FirstChildElement(entry, key);
        if (!element) return std::nullopt;
        return element.Text();
    };
    for (int32_t n = 1; n <= static_cast<int32_t>(entries.size()); ++n) {
        const auto found = entries.find(text::Format(u"Meas_%d", n));
        if (found == entries.end()) break;
        const auto validation = value(found->second, keys::kValidation);
        if (!validation) break;
        StationListEntry e;
        e.number = n;
        e.validation = *validation;
        if (auto t = value(found->second, keys::kBeginFilePtr)) e.beginFilePtr = WholeNumber(*t);
        if (auto t = value(found->second, keys::kEndFilePtr)) e.endFilePtr = WholeNumber(*t);
        if (auto t = value(found->second, keys::kDistanceFromIP)) e.distanceFromIP = Number(*t);
        if (auto t = value(found->second, u"MadeUpDepth")) e.madeUpDepth = Number(*t);
        if (auto t = value(found->second, u"VelCorFactor")) e.velCorFactor = Number(*t);
        e.sectionInserted = value(found->second, keys::kSectionInserted).value_or(u"") == u"YES";
        list.push_back(std::move(e));
    }
    return list;
}

void ReadSiteConfiguration(MeasurementState& state, const ConfigXml& config) {
    auto& table = state.m_distanceTable;
    if (state.m_measurementType != 0) table.clear();
    if (config.IsEmpty()) return;
    if (state.m_measurementType != 0) {
        const int32_t count = config.Integer(keys::kSiteConfiguration, keys::kMaxNmbMeasurements).value_or(0);
        state.m_lastStationNumber = count;
        if (count <= 0) return;
        const auto single = [&](std::u16string_view key) {
            return static_cast<float>(config.Number(keys::kSiteConfiguration, key).value_or(0.0));
        };
        const float spacing = single(keys::kSpacingDistance);
        const float left = single(keys::kLeftDistance);
        const float right = single(keys::kRightDistance);
        const float a = std::min(left, right);
        const float b = left < right ? right : left;
        table.assign(static_cast<size_t>(count), 0.0f);
        table.front() = a;
        table.back() = b;
        for (int32_t i = 1; i <= count - 2; ++i) table[static_cast<size_t>(i)] = static_cast<float>(i) * spacing + a;
        return;
    }
    if (state.m_stationNumber == 0) return;
    table.resize(static_cast<size_t>(state.m_stationNumber) + 1, 0.0f);
}

}  // namespace velmora::pages::station
