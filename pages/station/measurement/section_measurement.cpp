#include "pages/station/measurement/section_measurement.h"

#include <algorithm>
#include <cerrno>

#include "framework/configxml/config_keys.h"
#include "pages/toolkit/measurement/measurement_notes.h"
#include "platform/text/text.h"

namespace velmora::pages::station {
namespace {

// Removes every section of that name from the root.
void RemoveSections(xml::Node root, std::u16string_view name) {
    for (xml::Node child = root.FirstChild(); child;) {
        const xml::Node next = child.NextSibling();
        if (child.Type() == xml::NodeType::Element && child.Name() == name) root.RemoveChild(child);
        child = next;
    }
}

bool Yes(const ConfigXml& config, std::u16string_view section, std::u16string_view key) {
    return config.Text(section, key).value_or(u"") == u"YES";
}

bool Kept(const StationEntry& entry) { return entry.decision != StationDecision::kNotAccepted; }

}  // namespace

SectionMeasurement::SectionMeasurement(int32_t number, std::u16string configPath, std::u16string rawPath)
    : m_number(number), m_configPath(std::move(configPath)), m_rawPath(std::move(rawPath)) {}

void SectionMeasurement::TakeSettings(const ConfigXml& working) {
    if (!working.Valid()) return;
    std::u16string settings;
    {
        const auto lock = working.Lock();
        settings = working.Document()->Xml();
    }
    std::lock_guard guard(m_lock);
    if (!m_ended) m_settings = std::move(settings);
}

void SectionMeasurement::PutEntry(const StationEntry& entry) {
    std::lock_guard guard(m_lock);
    const auto at = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&](const StationEntry& e) { return e.index >= entry.index; });
    if (at != m_entries.end() && at->index == entry.index) *at = entry;
    else m_entries.insert(at, entry);
}

std::u16string SectionMeasurement::AddNote(std::u16string_view text, const SYSTEMTIME& now) {
    std::lock_guard guard(m_lock);
    m_notes.push_back(NoteTimeStamp(now) + std::u16string(text));
    return text::Format(u"Note_%d", static_cast<int>(m_notes.size() - 1));
}

std::vector<std::u16string> SectionMeasurement::Notes() const {
    std::lock_guard guard(m_lock);
    return m_notes;
}

void SectionMeasurement::MarkRawFileMade() {
    std::lock_guard guard(m_lock);
    m_rawFileMade = true;
}

bool SectionMeasurement::RawFileMade() const {
    std::lock_guard guard(m_lock);
    return m_rawFileMade;
}

void SectionMeasurement::MarkHistoryOwned() {
    std::lock_guard guard(m_lock);
    m_historyOwned = true;
}

bool SectionMeasurement::HistoryOwned() const {
    std::lock_guard guard(m_lock);
    return m_historyOwned;
}

void SectionMeasurement::End() {
    std::lock_guard guard(m_lock);
    m_ended = true;
}

bool SectionMeasurement::Ended() const {
    std::lock_guard guard(m_lock);
    return m_ended;
}

std::shared_ptr<xml::Document> SectionMeasurement::Compose() const {
    std::lock_guard guard(m_lock);
    return ComposeLocked().doc;
}

SectionMeasurement::Composed SectionMeasurement::ComposeLocked() const {
    auto doc = xml::Document::Create();
    if (m_settings.empty() || !doc->Load(m_settings) || !doc->DocumentElement()) {
        doc = xml::Document::Create();
        doc->AppendChild(doc->CreateElement(keys::kConfiguration));
    }
    // The sections read under the document's first child, as every reader of the file finds them.
    xml::Node root = doc->FirstChild();
    RemoveSections(root, keys::kStations);
    RemoveSections(root, keys::kNotes);
    ConfigXml file(doc);
    file.SetText(keys::kRecording, keys::kCurrentTransectNumber, text::Format(u"%d", m_number));
    file.SetText(keys::kRecording, keys::kNextTransectNumber, text::Format(u"%d", m_number + 1));

    // Without its closing edge, the far edge lies where the last vertical kept planned the next
    // station: that vertical's section reaches half the way to it, as the page showed it.
    const bool closed = Yes(file, keys::kSiteConfiguration, keys::kLastEdgeDone) ||
                        Yes(file, keys::kDischarge, keys::kLastEdgeMeasurement);
    const bool anyKept = std::any_of(m_entries.begin(), m_entries.end(), Kept);
    if (!closed && anyKept) {
        if (const auto next = file.Text(keys::kDischarge, keys::kNextSectionDistance)) {
            const bool beganLeft = file.Text(keys::kEdgeEstimates, keys::kBeginLeftBank).value_or(u"YES") != u"NO";
            file.SetText(keys::kSiteConfiguration, beganLeft ? keys::kRightEdgeDistance : keys::kLeftEdgeDistance,
                         *next);
        }
    }

    // The list: every take of this measurement, and nothing else.
    root.AppendChild(doc->CreateElement(keys::kStations));
    Composed composed{doc, {}};
    for (const StationEntry& entry : m_entries)
        if (!WriteStationEntry(file, entry) && composed.unwritten.empty())
            composed.unwritten = text::Format(u"The station list entry Meas_%d", entry.index);
    for (size_t i = 0; i < m_notes.size(); ++i)
        if (!file.SetText(keys::kNotes, text::Format(u"Note_%d", static_cast<int>(i)), m_notes[i]) &&
            composed.unwritten.empty())
            composed.unwritten = text::Format(u"The note Note_%d", static_cast<int>(i));
    return composed;
}

SSaveResult SectionMeasurement::Save() const {
    std::lock_guard guard(m_lock);
    const Composed composed = ComposeLocked();
    // A file without all that is its own is not written: the file keeps its previous content.
    if (!composed.unwritten.empty())
        return {false, EINVAL, composed.unwritten + u" could not be written into the measurement configuration."};
    return SaveDocument(*composed.doc, m_configPath);
}

}  // namespace velmora::pages::station
